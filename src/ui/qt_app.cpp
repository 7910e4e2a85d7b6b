/*
 * Creates or adopts the process's QApplication and runs its event loop. An application that
 * already exists gets the same settings, but the translations are installed only on a new one.
 */
#include "ui/qt_app.hpp"

#include "common/console.hpp"
#include "ui/qt_translations.hpp"

namespace velquin::ui
{

QApplication& ensure_application()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        existing->setQuitOnLastWindowClosed(true);
        existing->setApplicationName("Velquin");
        return *existing;
    }
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "launch_pet";
    static char* argv[] = {name, nullptr};
    // Held by pointer and never deleted, so no destructor runs at process exit.
    static QApplication* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(true);
    app->setApplicationName("Velquin");
    install_qt_chinese(*app);
    return *app;
}

int run_event_loop(bool already_quit, const char* exit_line)
{
    // Qt ignores a quit made before exec, so the loop would run on.
    const int result = already_quit ? 0 : QApplication::exec();
    console::info(exit_line);
    return result;
}

} // namespace velquin::ui
