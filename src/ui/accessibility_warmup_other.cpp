// Windows and macOS: accessibility talks to the system directly; it is simply asked for at once, while the
// character's pictures may still be loading.

#include "ui/accessibility_warmup.hpp"

#include <QAccessible>

namespace velquin::ui
{

std::future<void> warm_up_accessibility()
{
    QAccessible::isActive();
    return {};
}

} // namespace velquin::ui
