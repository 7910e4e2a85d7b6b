#include "channel/instance_lock.hpp"
#include "channel/state_paths.hpp"
#include "common/console.hpp"
#include "common/termination_signals.hpp"
#include "panel/panel_instance.hpp"
#include "panel/widgets/control_panel.hpp"
#include "panel/widgets/panel_raise.hpp"
#include "ui/qt_translations.hpp"

#include <QApplication>
#include <QDir>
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

    // One panel per user: a second one brings the first forward and ends. Held until the process ends.
    const StatePaths state(platform);
    std::optional<InstanceLock> lock;
    bool another = false;
    try {
        lock = InstanceLock::acquire(state._state_path({kPanelLockName}));
        another = !lock;
    } catch (const std::exception& error) {
        // A lock that cannot be used must not keep the user from the panel.
        console::info(std::string("[启动信息] 无法确认是否已有控制面板打开: ") + error.what());
    }
    const QString address =
        QString::fromStdString(panel_raise_address(platform, state._state_root(), QDir::tempPath().toStdString()));
    if (another) {
        console::info(ask_panel_to_raise(address, 5000) ? "[启动信息] 控制面板已经打开，已把它带到前面"
                                                        : "[启动信息] 控制面板已经打开，但它没有回应");
        return 0;
    }

    ControlPanel panel(system_panel_services(platform));
    std::unique_ptr<PanelRaiseServer> raise_server;
    if (lock) {
        raise_server = std::make_unique<PanelRaiseServer>(address, [&panel] {
            if (QWidget* window = panel.root()) {
                bring_forward(*window);
            }
        });
        if (!raise_server->listening()) {
            console::info("[启动信息] 无法等待第二个控制面板的请求: " + address.toStdString());
        }
    }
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
