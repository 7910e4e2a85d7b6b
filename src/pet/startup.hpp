#pragma once
// Start-up of the pet program: turns the command line, the environment and pet_config.ini into one decision
// (hand over to the control panel, write a preview picture, or build and run the pet) and returns the exit code.

#include "common/platform.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace velquin
{

class ChatHistory;
class ChatLogImport;

/// Mode, figure height and folders for the renderer facade.
struct RendererRequest {
    std::string mode;
    int size = 160;
    std::optional<std::string> source_dir; // passed unchanged: absent or empty means the default folder
    std::optional<std::string> tavi_dir; // passed unchanged
    std::optional<std::string> model_dir; // normalised layered model folder, or absent
    std::optional<std::string> live2d_dir; // normalised Live2D folder, or absent
    /// The `PET_KEEP_SOFT_ALPHA` switch from the environment.
    bool keep_soft_alpha = false;
};

/// Outcome of checking a Live2D model folder and the runtime bridge.
struct Live2DReadiness {
    bool model_ready = false;
    std::vector<std::string> missing_files;
    bool runtime_present = false;
};

struct ChatLogRequest {
    std::string path;
    std::string self_name;
    std::string partner_name;
    /// Asks a load in progress to stop (the pet is quitting).
    std::stop_token stop;
};

struct ChatLogResult {
    std::shared_ptr<ChatHistory> history;
    bool enabled = false;
    std::string summary;
    std::string partner_name;
};

/// `PET_WINDOW`: which pet window Linux uses. `Auto` takes the translucent Qt window when the desktop composites
/// and the plain window otherwise; Windows and macOS keep their own rule.
enum class PetWindowSetting { Auto, Fallback, Qt };

/// Everything the pet window and controller are built from.
struct PetLaunch {
    RendererRequest renderer;
    bool debug = false;
    bool force_visible = false;
    bool force_fallback_window = false;
    PetWindowSetting pet_window = PetWindowSetting::Auto;
    int fps = 60;
    int refresh_ms = 16;
    std::optional<std::pair<int, int>> start_position;
    bool no_auto_talk = false;
    bool no_ai = false;
    /// Loading on its own thread while the pet starts; null without a log.
    std::shared_ptr<ChatLogImport> chat_history;
};

/// The steps that other modules provide. A missing hook means the feature is not built into this program.
struct StartupHooks {
    /// Runs the control panel with the full argument list and returns its exit code.
    std::function<int(const std::vector<std::string>& args)> control_panel;
    /// Whether the image library can decode and encode pictures.
    std::function<bool()> image_library_usable;
    /// Checks a Live2D model folder (absent means none) and whether the runtime bridge can be loaded.
    std::function<Live2DReadiness(const std::optional<std::string>& live2d_dir)> inspect_live2d;
    /// Whether the renderer facade can run the request (file checks only).
    std::function<bool(const RendererRequest&)> renderer_available;
    /// Imports a chat log; throws with a readable message when it fails.
    std::function<ChatLogResult(const ChatLogRequest&)> load_chat_history;
    /// Renders one frame of `action` and writes it as PNG to `output`; throws on failure.
    std::function<void(const RendererRequest&, const std::string& output, const std::string& action)> render_preview;
    /// Builds the window and controller, writes the PID file and runs the event loop; returns the exit code.
    std::function<int(const PetLaunch&)> run_pet;
};

/// Builds the imported chat history for start-up from the log path and the two names. Throws with a readable
/// message when the log is missing or cannot be read.
ChatLogResult import_chat_log(const ChatLogRequest& request);

/// Frames per second from the options: an explicit --fps above 0 wins, then --ultra-smooth (120), then
/// --extra-smooth (75), else 60; never below 15.
int resolve_fps(long long fps_option, bool ultra_smooth, bool extra_smooth);
/// Tick interval in milliseconds: max(12, 1000 / fps rounded down).
int refresh_interval_ms(int fps);

/// Runs the pet program with the arguments after the program name. Returns the process exit code.
int run_launch_pet(const std::vector<std::string>& args,
    const Platform& platform,
    const StartupHooks& hooks,
    const std::string& prog = "launch_pet");

} // namespace velquin
