/*
 * Picks the pet's renderer arguments: none when PREFERRED_RENDERER holds more than blanks, so that
 * the pet follows that setting, otherwise the tavi pair.
 */
#include "panel/launch_arguments.hpp"

#include "channel/ini_file.hpp"
#include "common/text.hpp"

namespace velquin::panel
{

std::vector<std::string> pet_renderer_arguments(const StatePaths& paths)
{
    try {
        const auto preferred = IniFile::load(paths._config_path()).get("PREFERRED_RENDERER");
        if (preferred && !text::trim(*preferred).empty()) {
            return {};
        }
    } catch (const ConfigError&) {
    }
    return {"--renderer", "tavi"};
}

} // namespace velquin::panel
