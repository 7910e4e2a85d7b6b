/*
 * On glibc, queues a single delayed heap trim per process; with other C libraries the call does
 * nothing.
 */
#include "ui/font_memory.hpp"

#include <QTimer>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velquin::ui
{

void release_font_loading_memory(QObject* context)
{
#if defined(__GLIBC__)
    static bool released = false;
    if (released) {
        return;
    }
    // Set before the timer fires, so texts shown during the wait queue no second trim.
    released = true;
    constexpr int kAfterPaintMs = 2000; // the first text laid out and painted
    QTimer::singleShot(kAfterPaintMs, context, [] { ::malloc_trim(0); });
#else
    (void)context;
#endif
}

} // namespace velquin::ui
