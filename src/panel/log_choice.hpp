#pragma once
// Which log "打开日志" shows: the error log when it holds anything, else the start log.

#include <optional>
#include <string>

namespace velquin::panel
{

/// `err_path` when that file exists and is not empty, else `log_path` when it exists, else absent.
std::optional<std::string> log_to_open(const std::string& err_path, const std::string& log_path);

} // namespace velquin::panel
