#include "common/termination_signals.hpp"
#include "panel/widgets/control_panel.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <memory>
#include <unistd.h>

namespace velquin::panel
{

void install_qt_chinese(QApplication& app)
{
    // The panel speaks Chinese; Qt's own texts (OK / Cancel / Yes / No, the context menus) follow with its
    // translation files. Without them installed the buttons simply stay English.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China),
            QStringLiteral("qtbase"),
            QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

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
    install_qt_chinese(*app);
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
