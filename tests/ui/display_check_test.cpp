// The display checks made before Qt starts.

#include "ui/display_check.hpp"

#include <gtest/gtest.h>

namespace velquin
{
namespace
{

// One environment with the answers expected for it. `server_answers` is what the fake probe
// returns, and `forced` is the Qt platform the code should impose, nullopt where Qt's own choice
// or the user's stays.
struct DisplayRow {
    const char* name;
    OsKind os;
    std::map<std::string, std::string> env;
    bool server_answers;
    std::optional<std::string> forced;
    bool problem;
};

// Runs both checks in sequence: first the platform to force, then the display problem as it looks
// once that platform is in effect.
TEST(DisplayCheck, DecidesPlatformAndDisplayProblems)
{
    const DisplayRow rows[] = {
        {"x11 session", OsKind::Other, {{"DISPLAY", ":0"}}, true, std::nullopt, false},
        {"no DISPLAY", OsKind::Other, {}, true, std::nullopt, true},
        {"empty DISPLAY", OsKind::Other, {{"DISPLAY", ""}}, true, std::nullopt, true},
        {"server gone", OsKind::Other, {{"DISPLAY", ":9"}}, false, std::nullopt, true},
        {"wayland goes to XWayland",
            OsKind::Other,
            {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
            true,
            "xcb",
            false},
        {"wayland by session type",
            OsKind::Other,
            {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}},
            true,
            "xcb",
            false},
        {"wayland without XWayland", OsKind::Other, {{"WAYLAND_DISPLAY", "wayland-0"}}, true, "xcb", true},
        {"explicit wayland respected",
            OsKind::Other,
            {{"WAYLAND_DISPLAY", "w"}, {"QT_QPA_PLATFORM", "wayland"}},
            false,
            std::nullopt,
            false},
        {"explicit offscreen", OsKind::Other, {{"QT_QPA_PLATFORM", "offscreen"}}, false, std::nullopt, false},
        {"explicit xcb is checked", OsKind::Other, {{"QT_QPA_PLATFORM", "xcb"}}, true, std::nullopt, true},
        {"windows", OsKind::Windows, {}, false, std::nullopt, false},
        {"macos", OsKind::MacOS, {{"WAYLAND_DISPLAY", "x"}}, false, std::nullopt, false},
    };
    for (const DisplayRow& row : rows) {
        SCOPED_TRACE(row.name);
        Platform platform;
        platform.os = row.os;
        platform.getenv = Platform::env_from(row.env);
        EXPECT_EQ(ui::forced_qt_platform(platform), row.forced);
        // A forced platform changes what must be checked. In "wayland without XWayland" the
        // environment gains QT_QPA_PLATFORM=xcb, so the absent DISPLAY is a problem even though
        // the probe would answer.
        if (row.forced) {
            std::map<std::string, std::string> env = row.env;
            env["QT_QPA_PLATFORM"] = *row.forced;
            platform.getenv = Platform::env_from(env);
        }
        std::string probed;
        const auto problem = ui::display_problem(platform, [&](const std::string& display) {
            probed = display;
            return row.server_answers;
        });
        EXPECT_EQ(problem.has_value(), row.problem) << problem.value_or("");
        if (problem) {
            EXPECT_NE(problem->find("DISPLAY"), std::string::npos) << "the message names what is missing";
        }
        // `probed` stays empty where the verdict needs no connection, as on Windows or with
        // offscreen. Where a probe was made, at() throws if the row set no DISPLAY, so an invented
        // display name fails the test too.
        if (!probed.empty()) {
            EXPECT_EQ(probed, row.env.at("DISPLAY"));
        }
    }
}

// Relies on no X server listening at display 7391. The call has to return false and leave the
// process running.
TEST(DisplayCheck, UnreachableServerIsReportedNotFatal)
{
    EXPECT_FALSE(ui::xcb_can_connect(":7391"));
}

} // namespace
} // namespace velquin
