#pragma once
// The pet's icon in the desktop's system tray: the way to the pet when it is hidden, stepped aside or out of reach.
// Its menu offers "显示/隐藏", "鼠标穿透", "控制面板", "安静模式" and "退出"; a left click calls the pet back on
// screen. Where the desktop has no tray nothing shows (Qt adds the icon if a tray appears later).

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>

namespace velquin
{
class PetHost;
}

namespace velquin::ui
{

class ClickThrough;

/// What the tray reaches beyond the controller's door: the run's click-through switch and the user's hide.
struct TrayHooks {
    ClickThrough* click_through = nullptr;
    std::function<bool()> hidden;
    std::function<void(bool hidden)> set_hidden;
};

/// The tray icon's picture: the program's own icon files (`icons/<size>/velquin.png` in the program folder, or the
/// installed hicolor ones beside it), else the icon theme's "velquin". Null when none is found.
QIcon pet_tray_icon(const std::string& program_folder);

class PetTray
{
public:
    /// Builds the icon and its menu for `pet`; shows it at once (Qt keeps it until a tray takes it). Needs a
    /// QApplication.
    PetTray(PetHost& pet, TrayHooks hooks, const QIcon& icon);
    ~PetTray();
    PetTray(const PetTray&) = delete;
    PetTray& operator=(const PetTray&) = delete;

    QSystemTrayIcon& icon() { return *icon_; }
    QMenu& menu() { return *menu_; }
    /// The icon was activated (Qt's signal, also for tests): a left click calls the pet back.
    void activated(QSystemTrayIcon::ActivationReason reason);

private:
    PetHost& pet_;
    TrayHooks hooks_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    int click_listener_ = -1;
};

/// The tray for a run, or null where Qt has no GUI application (tests of the start-up without one) or no icon is
/// found (with a console line).
std::unique_ptr<PetTray> make_pet_tray(PetHost& pet, TrayHooks hooks, const std::string& program_folder);

} // namespace velquin::ui
