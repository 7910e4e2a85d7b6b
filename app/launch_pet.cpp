// The pet program: start-up wiring only; every decision lives in the libraries.

#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/platform.hpp"
#include "panel/autostart.hpp"
#include "pet/control_panel_launcher.hpp"
#include "pet/startup.hpp"
#include "program_log.hpp"
#include "render/live2d_check.hpp"
#include "render/pet_renderer.hpp"
#include "render/png_io.hpp"
#include "ui/pet_launcher.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Both the availability check and the preview build their folders here, so the two look in the
// same places for one request. The braces fill RendererFolders by position, so the order here must
// follow the order of its fields.
velquin::render::RendererFolders folders_of(const velquin::RendererRequest& request, const velquin::Platform& platform)
{
    return {request.source_dir,
        request.tavi_dir,
        request.model_dir,
        request.live2d_dir,
        platform.home,
        request.keep_soft_alpha};
}

/// An autostart entry an older Velquin wrote breaks the session's autostart once its folder is gone: the pet's
/// start puts it in the current form.
void upgrade_autostart_entry(const velquin::Platform& platform)
{
    try {
        const velquin::panel::PanelPaths paths(platform);
        if (velquin::panel::Autostart(paths).upgrade_older_entry()) {
            velquin::console::info("[启动信息] 已把旧格式的开机启动项更新为新格式");
        }
    } catch (const std::exception& error) {
        velquin::console::info(std::string("[启动信息] 无法更新旧格式的开机启动项: ") + error.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    velquin::console::init_utf8();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string prog = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "launch_pet";
    if (args == std::vector<std::string>{"--version"}) {
        velquin::console::info("velquin " VELQUIN_VERSION);
        return 0;
    }
    const velquin::Platform platform = velquin::Platform::detect();
    const std::string program_folder = platform.program_folder;
    // A run handed to the panel program leaves the log to it, so each log tells one program's story.
    const bool hosts_panel = std::find(args.begin(), args.end(), "--control-panel") != args.end();
    // The help text is all a help run prints; it is also read at build time for the manual page, which must not
    // leave a log in the builder's home.
    const bool help = std::find(args.begin(), args.end(), "-h") != args.end()
        || std::find(args.begin(), args.end(), "--help") != args.end();
    if (!help && !hosts_panel) {
        velquin::app::start_program_log(platform, velquin::app::PET_LOG);
    }

    velquin::StartupHooks hooks;
    // The panel's windows live in the panel program: the pet never loads their libraries, and `--control-panel`
    // becomes that program (same process) for the rest of the run.
    hooks.control_panel = [&](const std::vector<std::string>&) {
        try {
            return velquin::run_in_place(velquin::control_panel_handoff(platform));
        } catch (const std::exception& error) {
            velquin::app::start_program_log(platform, velquin::app::PANEL_LOG);
            velquin::console::error(std::string("无法打开控制面板: ") + error.what());
            return 1;
        }
    };
    hooks.image_library_usable = [] { return velquin::render::png_library_usable(); };
    hooks.inspect_live2d = [&](const std::optional<std::string>& dir) {
        const auto status = velquin::render::inspect_live2d_model(dir, program_folder);
        velquin::Live2DReadiness readiness;
        readiness.model_ready = status.model_ready();
        readiness.missing_files = status.missing_files;
        readiness.runtime_present = velquin::render::_live2d_runtime_module(program_folder).has_value();
        return readiness;
    };
    hooks.renderer_available = [&](const velquin::RendererRequest& request) {
        return velquin::render::PetRenderer::available(request.mode, folders_of(request, platform), program_folder);
    };
    hooks.load_chat_history = velquin::import_chat_log;
    hooks.render_preview =
        [&](const velquin::RendererRequest& request, const std::string& output, const std::string& action) {
            velquin::render::render_preview(output,
                action,
                request.size,
                request.mode,
                folders_of(request, platform),
                program_folder,
                velquin::SystemClock().now());
        };
    hooks.run_pet = [&](const velquin::PetLaunch& launch) {
        upgrade_autostart_entry(platform);
        return velquin::ui::run_pet(launch, platform);
    };
    const int code = velquin::run_launch_pet(args, platform, hooks, prog);
    // A chat worker may still be inside a network call: end the process without running static destructors under
    // its feet. Everything that must reach the disk (memory, position, PID file) was written before this point.
    std::fflush(nullptr);
    std::_Exit(code);
}
