#pragma once
// The panel's side of the command channel: writes the single pending command the pet consumes on its next tick.

#include "common/json_io.hpp"
#include "pet/state_paths.hpp"

#include <string>

namespace velquin
{

/// Writes `pet_command.json` (through `pet_command.tmp`) with `action`, `text`, `created_at` and then `fields` in
/// their order; a field named like a standard key overrides it. Creates the state folder when missing.
/// A command not yet consumed is overwritten. Throws std::runtime_error when the folder or file cannot be written.
void _write_pet_command(const StatePaths& paths,
    const std::string& action,
    double created_at,
    const std::string& text = "",
    const json_io::Json& fields = json_io::Json::object());

} // namespace velquin
