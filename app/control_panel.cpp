// The control panel program: every decision lives in the panel libraries.

#include "panel/widgets/control_panel.hpp"

#include "common/console.hpp"
#include "common/platform.hpp"
#include "program_log.hpp"
#include "ui/display_check.hpp"

#include <cstdio>
#include <cstdlib>

int main()
{
    velquin::console::init_utf8();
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
