// Commands from the panel: the names, their arguments and the operation each one asks of the pet.

#include "common/number_text.hpp"
#include "common/text.hpp"
#include "pet/pet_commands.hpp"

#include <functional>
#include <optional>
#include <set>

namespace velquin
{

namespace
{

/// The value of the first key that holds something (as text), or absent.
std::optional<std::string> first_text(const json_io::Json& command, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (!command.contains(key)) {
            continue;
        }
        const auto& value = command[key];
        if (value.is_null()) {
            continue;
        }
        std::string text = value.is_string() ? value.get<std::string>()
                                             : json_io::dump(value, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
        if (!text.empty()) {
            return text;
        }
    }
    return std::nullopt;
}

double lively_seconds(const json_io::Json& command)
{
    for (const char* key : {"duration", "seconds"}) {
        if (command.contains(key) && !command[key].is_null()) {
            const auto& value = command[key];
            if (value.is_number()) {
                return value.get<double>();
            }
            if (value.is_string()) {
                if (const auto parsed = parse_float_text(value.get<std::string>())) {
                    return *parsed;
                }
            }
            return 120.0;
        }
    }
    return 120.0;
}

std::string reaction_argument(const json_io::Json& command)
{
    const std::string name = text::lower(text::trim(first_text(command, {"reaction", "text"}).value_or("neutral")));
    return name.empty() ? "neutral" : name;
}

} // namespace

void dispatch_command(const json_io::Json& command, PetCommands& pet)
{
    if (!command.contains("action") || !command["action"].is_string()) {
        return;
    }
    const std::string name = text::trim(command["action"].get<std::string>());
    // A command that makes the pet act or speak is a request to see it, also during a fullscreen window.
    static const std::set<std::string, std::less<>> shows_the_pet = {"chat",
        "open_chat",
        "play_action",
        "play_sequence",
        "play_reply_motion",
        "play_wait_motion",
        "reset_position",
        "reload_memory",
        "set_runtime_mode"};
    if (shows_the_pet.count(name) > 0) {
        pet.show_pet();
    }
    if (name == "chat") {
        const std::string message = text::trim(first_text(command, {"text"}).value_or(""));
        if (!message.empty()) {
            pet.chat(message);
        }
    } else if (name == "open_chat") {
        pet.open_chat();
    } else if (name == "play_action") {
        pet.play_action(first_text(command, {"pet_action", "text"}).value_or(""));
    } else if (name == "play_sequence") {
        pet.play_sequence(first_text(command, {"sequence", "text"}).value_or(""));
    } else if (name == "play_reply_motion") {
        pet.play_reply_motion(reaction_argument(command), first_text(command, {"reply"}).value_or("我在。"));
    } else if (name == "play_wait_motion") {
        pet.play_wait_motion(reaction_argument(command));
    } else if (name == "reset_position") {
        pet.reset_position();
    } else if (name == "quit") {
        pet.quit();
    } else if (name == "clear_memory") {
        pet.clear_memory();
    } else if (name == "reload_memory") {
        pet.reload_memory();
    } else if (name == "set_runtime_mode") {
        const std::string mode = text::lower(text::trim(first_text(command, {"mode", "text"}).value_or("")));
        if (mode == "quiet") {
            pet.quiet_mode();
        } else if (mode == "normal" || mode == "companion") {
            pet.normal_mode();
        } else if (mode == "active" || mode == "lively") {
            pet.lively_mode(lively_seconds(command));
        } else if (mode == "stand" || mode == "still" || mode == "stable") {
            pet.stand_still();
        }
    }
}

} // namespace velquin
