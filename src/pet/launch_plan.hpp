#pragma once
// The pet program's start-up decision as a value: from the parsed command line, the environment and
// pet_config.ini to the renderer request, the window's settings and the report lines, with nothing printed,
// imported or started. `run_launch_pet` carries the plan out.

#include "channel/state_paths.hpp"
#include "common/platform.hpp"
#include "pet/config.hpp"
#include "pet/launch_options.hpp"
#include "pet/startup.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

/// One console line of the start-up report.
struct StartupLine {
    enum class Kind { Info, Debug };
    Kind kind = Kind::Info;
    std::string text;
    bool operator==(const StartupLine&) const = default;
};

/// The switches that come from the command line or the environment, needed before the configuration is read.
struct LaunchSwitches {
    bool debug = false;
    bool force_visible = false;
    bool force_fallback_window = false;
};
LaunchSwitches launch_switches(const LaunchOptions& options, const Platform& platform);

/// `PET_WINDOW`: "fallback" or "qt" (trimmed, any case); anything else, the empty text included, is `Auto`.
PetWindowSetting pet_window_from_text(std::string_view value);

/// What the resolution may ask about the files (looks only, changes nothing). A missing probe means the feature
/// is not built into this program.
struct LaunchProbes {
    std::function<Live2DReadiness(const std::optional<std::string>& live2d_dir)> inspect_live2d;
    std::function<bool(const RendererRequest&)> renderer_available;
};

struct LaunchPlan {
    /// Printed in this order before anything else happens.
    std::vector<StartupLine> report;
    /// Set when the pet cannot run (no renderer for these folders): print the report, then end with this code.
    std::optional<int> exit_code;
    RendererRequest renderer;
    /// The chat log to import; an empty path means none.
    ChatLogRequest chat_log;
    /// Write one frame of `preview_action` to this file instead of opening a window.
    std::optional<std::string> preview_output;
    std::string preview_action;
    /// What the window and the controller are built from; the imported chat history is added when it loads.
    PetLaunch launch;
};

/// Resolves render mode, Live2D and layered-model folders, size, the talk and AI switches, frame rate and start
/// position.
LaunchPlan plan_launch(const LaunchOptions& options,
    const LaunchSwitches& switches,
    const Platform& platform,
    const PetConfig& config,
    const StatePaths& paths,
    const LaunchProbes& probes);

} // namespace velquin
