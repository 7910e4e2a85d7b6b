// The control panel program: every decision lives in the panel libraries.

#include "panel/widgets/control_panel.hpp"

#include "common/console.hpp"
#include "common/platform.hpp"
#include "program_log.hpp"
#include "ui/display_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    velquin::console::init_utf8();
    const std::string_view arg = argc > 1 ? argv[1] : "";
    if (arg == "--version") {
        velquin::console::info("velquin-control-panel " VELQUIN_VERSION);
        return 0;
    }
    if (arg == "-h" || arg == "--help") {
        velquin::console::info("usage: velquin-control-panel [-h] [--version]\n\n"
                               "Velquin控制面板：修改设置、启动和停止Velquin、管理记忆。\n\n"
                               "options:\n"
                               "  -h, --help  显示帮助并退出\n"
                               "  --version   显示版本并退出");
        return 0;
    }
    const velquin::Platform platform = velquin::Platform::detect();
    velquin::app::start_program_log(platform, velquin::app::PANEL_LOG);
    // Qt aborts without a display; say why instead.
    if (const auto problem = velquin::ui::prepare_display(platform)) {
        velquin::console::error(*problem);
        return 1;
    }
    const int code = velquin::panel::control_panel_main(platform);
    // A worker (AI test, stop, preview tool) may still run: end without tearing statics down under its feet.
    std::fflush(nullptr);
    std::_Exit(code);
}
