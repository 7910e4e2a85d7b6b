/*
 * Probes the X display through a short-lived xcb connection or by matching the text that xwininfo
 * and xprop print. A desktop helper is launched first and then polled for through the selection it
 * claims, so its handle is returned only once that selection was seen owned. The property and
 * status lookups answer with a fallback value when nothing matches.
 */
#include "desktop_session.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <xcb/xcb.h>

namespace velquin::testing::x11
{

bool selection_owned(const std::string& name)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool owned = false;
    // xcb_connect returns an object even when it fails, so the disconnect below runs on both
    // paths.
    if (xcb_connection_has_error(c) == 0) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* reply =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = reply && reply->owner != XCB_WINDOW_NONE;
            std::free(reply);
            std::free(atom);
        }
    }
    xcb_disconnect(c);
    return owned;
}

bool wait_for_selection(const std::string& name, bool owned, double seconds)
{
    // With `owned` false this waits for the selection to be released instead.
    return wait_for<bool>(seconds, [&]() -> std::optional<bool> {
        return selection_owned(name) == owned ? std::optional(true) : std::nullopt;
    }).has_value();
}

std::unique_ptr<BackgroundProcess> start_openbox(const TempDir& folder)
{
    auto openbox = std::make_unique<BackgroundProcess>(
        "/usr/bin/openbox", std::vector<std::string>{}, folder.str(), folder.child("openbox.txt"));
    // The conditional expression would otherwise copy the local, which a unique_ptr forbids, hence
    // the explicit move.
    return wait_for_selection("WM_S0", true, 60) ? std::move(openbox) : nullptr;
}

std::unique_ptr<BackgroundProcess> start_picom(const TempDir& folder)
{
    auto picom = std::make_unique<BackgroundProcess>("/usr/bin/picom",
        std::vector<std::string>{"--backend", "xrender", "--config", "/dev/null"},
        folder.str(),
        folder.child("picom.txt"));
    return wait_for_selection("_NET_WM_CM_S0", true, 60) ? std::move(picom) : nullptr;
}

int window_depth(const std::string& id)
{
    std::smatch m;
    const std::string info = sh("xwininfo -id " + id);
    // The 0 matches no real depth, so a window that vanished between listing and query just fails
    // the comparison in wait_for_pet_window.
    return std::regex_search(info, m, std::regex(R"(Depth:\s+(\d+))")) ? std::stoi(m[1]) : 0;
}

std::optional<std::string> wait_for_pet_window(int depth, double seconds)
{
    return wait_for<std::string>(seconds, [&]() -> std::optional<std::string> {
        const auto ids = visible_windows("--name '^Velquin$'");
        return ids.size() == 1 && window_depth(ids.front()) == depth ? std::optional(ids.front()) : std::nullopt;
    });
}

double window_opacity(const std::string& id)
{
    std::smatch m;
    const std::string out = sh("xprop -id " + id + " _NET_WM_WINDOW_OPACITY");
    if (!std::regex_search(out, m, std::regex(R"(= (\d+))"))) {
        return 1.0;
    }
    // The property is a 32-bit fraction of full opacity: 2147483648 gives about 0.5.
    return std::stod(m[1]) / 4294967295.0;
}

std::string status_value(const TempDir& folder, const std::string& key)
{
    try {
        const auto status = nlohmann::json::parse(folder.read("pet_status.json"));
        // dump() keeps JSON syntax: a string wave comes back with its double quotes, a boolean as
        // true.
        return status.contains(key) ? status[key].dump() : "";
    } catch (const std::exception&) {
        return "";
    }
}

} // namespace velquin::testing::x11
