/*
 * Settles which Qt platform plugin to use and whether the X display it needs can be reached,
 * giving a message for the user when it cannot. `prepare_display` writes the choice to the
 * environment, so it has to run before the QApplication is created.
 */
#include "ui/display_check.hpp"

#include <QByteArray>
#include <QtGlobal>

namespace velquin::ui
{

namespace
{

// Treats an unset variable and an empty one alike.
std::string env_text(const Platform& platform, const std::string& name)
{
    return platform.env(name).value_or("");
}

bool wayland_session(const Platform& platform)
{
    return !env_text(platform, "WAYLAND_DISPLAY").empty() || env_text(platform, "XDG_SESSION_TYPE") == "wayland";
}

} // namespace

std::optional<std::string> forced_qt_platform(const Platform& platform)
{
    // A platform the user has already chosen is left alone.
    if (platform.os != OsKind::Other || !env_text(platform, "QT_QPA_PLATFORM").empty()) {
        return std::nullopt;
    }
    if (wayland_session(platform)) {
        return "xcb";
    }
    return std::nullopt;
}

std::optional<std::string> display_problem(
    const Platform& platform, const std::function<bool(const std::string&)>& connect)
{
    if (platform.os != OsKind::Other) {
        return std::nullopt;
    }
    const std::string requested = env_text(platform, "QT_QPA_PLATFORM");
    // `rfind` at position 0 is a prefix test: "xcb" goes on to the DISPLAY checks, "offscreen"
    // skips them.
    if (!requested.empty() && requested.rfind("xcb", 0) != 0) {
        return std::nullopt;
    }
    const std::string display = env_text(platform, "DISPLAY");
    if (display.empty()) {
        return std::string("无法打开桌宠窗口：没有可用的图形显示（DISPLAY 未设置）。请在图形桌面中运行，")
            + "或用 xvfb-run 在虚拟显示上启动。";
    }
    if (!connect(display)) {
        return "无法打开桌宠窗口：连接不到图形显示 DISPLAY=" + display + "。请确认桌面会话正在运行。";
    }
    return std::nullopt;
}

std::optional<std::string> prepare_display(const Platform& platform)
{
    if (const auto forced = forced_qt_platform(platform)) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*forced));
        Platform updated = platform;
        // Overlays the forced value on a copy, leaving the caller's `platform` unchanged.
        updated.getenv = [&platform, forced](const std::string& name) -> std::optional<std::string> {
            return name == "QT_QPA_PLATFORM" ? forced : platform.env(name);
        };
        return display_problem(updated);
    }
    return display_problem(platform);
}

} // namespace velquin::ui
