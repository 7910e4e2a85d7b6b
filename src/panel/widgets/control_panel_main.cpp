#include "common/termination_signals.hpp"
#include "panel/widgets/control_panel.hpp"
#include "ui/qt_translations.hpp"

#include <QApplication>
#include <QSocketNotifier>
#include <memory>
#include <unistd.h>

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
    // Its own window class (WM_CLASS), so a desktop tells the panel from the pet and matches its menu entry.
    app->setApplicationName("VelquinControlPanel");
    ui::install_qt_chinese(*app);
    app->setQuitOnLastWindowClosed(true);
    ControlPanel panel(system_panel_services(platform));
    // A logout, a shutdown or Ctrl+C closes the panel as its window's close button does.
    std::unique_ptr<QSocketNotifier> signal_watch;
    if (const int fd = termination_signal_fd(); fd >= 0) {
        signal_watch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(signal_watch.get(), &QSocketNotifier::activated, app, [fd, app] {
            char drained[16];
            while (::read(fd, drained, sizeof drained) > 0) { }
            app->quit();
        });
    }
    return panel.run();
}

} // namespace velquin::panel
