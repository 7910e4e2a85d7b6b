#include "program_log.hpp"

#include "channel/state_paths.hpp"
#include "common/console.hpp"
#include "common/log_file.hpp"

#include <filesystem>
#include <system_error>

namespace velquin::app
{

std::string log_folder(const Platform& platform)
{
    return StatePaths(platform)._state_path({LOG_FOLDER_NAME});
}

void start_program_log(const Platform& platform, const std::string& name)
{
    const StatePaths paths(platform);
    // The state folder of a fresh user may not exist yet; a failure shows in the open below.
    std::error_code ignored;
    std::filesystem::create_directories(paths._state_root(), ignored);
    if (const auto problem = start_console_log(log_folder(platform), name)) {
        console::error("[启动信息] 日志文件打不开，这次不写日志：" + *problem);
    }
}

} // namespace velquin::app
