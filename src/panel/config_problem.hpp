#pragma once
// A configuration the pet would refuse: what is wrong with it, said in Chinese with the line, and the text that
// is left when every line the pet cannot read is taken out, so a save can write a file the pet accepts.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::panel
{

/// "配置文件有误：第 N 行…" when the pet's reader rejects `bytes` (the file's raw content), else absent.
std::optional<std::string> config_problem(std::string_view bytes);

/// `bytes` without the lines that make the reader reject it: lines that are not UTF-8, lines that are neither a
/// setting nor a comment nor a header, a setting without a name, a setting given a second time in its section (with
/// the lines that continue it), and a repeated section with its settings. A setting before any header gets a
/// "[DEFAULT]" header on top. Everything else stays as written. A file the reader accepts comes back unchanged.
std::string repair_config_text(std::string_view bytes);

/// The backup a save over a damaged file keeps: `pet_config.ini.bak` beside it.
std::string config_backup_path(const std::string& config_path);

} // namespace velquin::panel
