/*
 * Finds an icon, puts it in the system tray and wires its menu and left click to the pet.
 * make_pet_tray checks that a tray is possible before it constructs a PetTray, whose constructor
 * relies on those checks. Menu entries reach either the PetHost or the hooks stored in the object.
 * The click-through state flows both ways: the entry sets the switch, and a listener on the switch
 * updates the entry until the destructor removes it.
 */
#include "ui/pet_tray.hpp"

#include "common/console.hpp"
#include "pet/pet_host.hpp"
#include "ui/click_through.hpp"
#include "ui/icon_files.hpp"
#include "ui/shell_timers.hpp"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <filesystem>
#include <map>
#include <utility>

namespace velquin::ui
{

QIcon pet_tray_icon(const std::string& program_folder)
{
    // Keyed by pixel size, one file each; a size found in neither place is left out.
    std::map<int, QString> files;
    const std::filesystem::path folder(program_folder);
    for (const int size : {32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size);
        // The build tree and a portable folder keep them beside the program; a package under share/icons.
        for (const std::filesystem::path& file : {folder / "icons" / name / "velquin.png",
                 folder / ".." / ".." / "share" / "icons" / "hicolor" / (name + "x" + name) / "apps" / "velquin.png"}) {
            const QString path = QString::fromStdString(file.string());
            if (QFileInfo(path).isFile()) {
                files.emplace(size, path);
                // The first place wins: for 48, icons/48/velquin.png is taken before
                // ../../share/icons/hicolor/48x48/apps/velquin.png is looked at.
                break;
            }
        }
    }
    if (files.empty()) {
        // The theme may lack the icon too; the result is then null, which make_pet_tray tests for.
        return QIcon::fromTheme(QStringLiteral("velquin"));
    }
    return icon_from_files(std::move(files));
}

namespace
{

QAction* add_entry(QMenu& menu, const char* text, std::function<void()> operation)
{
    QAction* action = menu.addAction(QString::fromUtf8(text));
    QObject::connect(
        action, &QAction::triggered, [text, operation = std::move(operation)] { run_guarded(text, operation); });
    return action;
}

} // namespace

PetTray::PetTray(PetHost& pet, TrayHooks hooks, const QIcon& icon)
    : pet_(pet)
    , hooks_(std::move(hooks))
    , menu_(std::make_unique<QMenu>())
    , icon_(std::make_unique<QSystemTrayIcon>(icon))
{
    PetHost* host = &pet_;
    // Points into this object, which therefore must not be copied or moved while the menu exists.
    TrayHooks* windows = &hooks_;
    add_entry(*menu_, "显示/隐藏", [windows] { windows->set_hidden(!windows->hidden()); });
    if (ClickThrough* through = hooks_.click_through) {
        QAction* entry = menu_->addAction(QString::fromUtf8("鼠标穿透"));
        entry->setCheckable(true);
        entry->setChecked(through->on());
        QObject::connect(entry, &QAction::toggled, [through](bool on) {
            run_guarded("鼠标穿透", [through, on] { through->set(on); });
        });
        // The pet's own menu switches it too: the entry follows.
        click_listener_ = through->listen([entry](bool on) {
            // setChecked would otherwise emit toggled and call set again in answer to the switch's
            // own notification.
            const QSignalBlocker quiet(entry);
            entry->setChecked(on);
        });
    }
    add_entry(*menu_, "控制面板", [host] { host->open_control_panel(); });
    add_entry(*menu_, "安静模式", [host] { host->quiet_mode(); });
    menu_->addSeparator();
    add_entry(*menu_, "退出", [host] { host->quit(); });

    icon_->setToolTip(QStringLiteral("Velquin"));
    // Qt does not take ownership of the context menu. `menu_` is declared before `icon_`, so the
    // icon is destroyed first and never points to a deleted menu.
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(), [this](auto reason) { activated(reason); });
    icon_->show();
}

PetTray::~PetTray()
{
    // -1 means no listener was registered. Otherwise it must go before `menu_` is destroyed,
    // because it holds a pointer to one of the menu's entries.
    if (click_listener_ >= 0) {
        hooks_.click_through->forget(click_listener_);
    }
    icon_->hide();
}

void PetTray::activated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the plain click; other reasons, such as a double click or the request for the
    // context menu, do nothing here.
    if (reason != QSystemTrayIcon::Trigger) {
        return;
    }
    // "回到屏幕内": also shows a pet the user hid, and one stepped aside for a fullscreen window.
    run_guarded("回到屏幕内", [this] { pet_.bring_back_to_screen(); });
}

std::unique_ptr<PetTray> make_pet_tray(PetHost& pet, TrayHooks hooks, const std::string& program_folder)
{
    // The show/hide entry calls both functions unchecked, and calling an empty std::function
    // throws, so a pet without them gets no tray. A missing click-through switch is allowed and
    // only drops its entry.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !hooks.hidden || !hooks.set_hidden) {
        return nullptr;
    }
    const QIcon icon = pet_tray_icon(program_folder);
    if (icon.isNull()) {
        console::info("[启动信息] 找不到托盘图标 velquin.png，不显示托盘图标");
        return nullptr;
    }
    return std::make_unique<PetTray>(pet, std::move(hooks), icon);
}

} // namespace velquin::ui
