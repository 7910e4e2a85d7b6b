/*
 * Merges the standard keys and the caller's fields into one JSON object, makes sure the state
 * folder exists and hands the one-line text to atomic_write.
 */
#include "panel/pet_command.hpp"

#include "common/atomic_file.hpp"

#include <filesystem>

namespace velquin
{

void _write_pet_command(const StatePaths& paths,
    const std::string& action,
    double created_at,
    const std::string& text,
    const json_io::Json& fields)
{
    json_io::Json record = json_io::Json::object();
    record["action"] = action;
    record["text"] = text;
    record["created_at"] = created_at;
    // Has to follow the three assignments: run before them, a field named "text" would lose to the
    // argument.
    for (const auto& [key, value] : fields.items()) {
        record[key] = value;
    }
    std::filesystem::create_directories(paths._state_root());
    atomic_write(paths._command_file(),
        json_io::dump(record, json_io::Layout::OneLine, json_io::NonAscii::AsIs),
        "pet_command.tmp",
        0,
        false);
}

} // namespace velquin
