#include "panel/widgets/control_panel.hpp"

#include <QApplication>

namespace velquin::panel
{

int control_panel_main(const Platform& platform)
{
    // The pet program may host the panel after it made its own application object.
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    static int argc = 1;
    static char name[] = "control_panel";
    static char* argv[] = {name, nullptr};
    if (!app) {
        app = new QApplication(argc, argv);
    }
    app->setApplicationName("Velquin");
    app->setQuitOnLastWindowClosed(true);
    ControlPanel panel(system_panel_services(platform));
    return panel.run();
}

} // namespace velquin::panel
