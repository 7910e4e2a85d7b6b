/*
 * Writes the program's state files with its own writers and judges from a file's bytes alone which
 * write they came from. Each write has a generation number that goes into the content, with most
 * kinds adding long filler built from the same number, so a file that is cut short or mixes two
 * writes contradicts itself. prepare_record_folder must come first, then write_record may run
 * repeatedly, and complete_record_generation takes the bytes found at record_path. Writing and
 * checking build their text with the same helpers, so a change to the content must reach both.
 */
#include "crash_records.hpp"

#include "channel/command_file.hpp"
#include "channel/state_paths.hpp"
#include "channel/status_record.hpp"
#include "chat/conversation_memory.hpp"
#include "common/atomic_file.hpp"
#include "common/clock.hpp"
#include "common/json_io.hpp"
#include "panel/config_text.hpp"
#include "pet/reminder_keeper.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace velquin::testing
{

namespace
{

namespace fs = std::filesystem;

// Serves both lookups. The size is fixed, so a new kind needs the count raised as well as a row;
// without a row its name comes back empty.
constexpr std::array<std::pair<RecordKind, std::string_view>, 6> kKindNames{{
    {RecordKind::Status, "status"},
    {RecordKind::Command, "command"},
    {RecordKind::Memory, "memory"},
    {RecordKind::Config, "config"},
    {RecordKind::LinkedConfig, "linked_config"},
    {RecordKind::Reminders, "reminders"},
}};

// Filler that differs from one generation to the next, so an old and a new record never share a tail.
std::string filler(long long generation, std::size_t bytes)
{
    const std::string unit = "第" + std::to_string(generation) + "代;";
    std::string text;
    text.reserve(bytes + unit.size());
    // Adds whole units, so no character is cut and the text may run past bytes: the unit for
    // generation 7 has 8 bytes and 15 of them make 120, but for generation 10 it has 9, and 14
    // make 126.
    while (text.size() < bytes) {
        text += unit;
    }
    return text;
}

/// The reminders the writer keeps at most: a new one each generation, the oldest dropped.
constexpr std::size_t kRemindersKept = 40;

std::string reminder_text(long long generation)
{
    return "第" + std::to_string(generation) + "代：" + filler(generation, 4000);
}

// The untouched part of the configuration: many comment lines the editor must carry over every time.
std::string config_base()
{
    std::string text = "[DEFAULT]\n";
    for (int line = 0; line < 1500; ++line) {
        text += "# 注释第" + std::to_string(line) + "行，编辑时原样保留\n";
    }
    text += "PET_SCALE=1.0\nPET_SIZE=0\n";
    return text;
}

// A development build keeps its state beside the program, so the folder serves as both.
StatePaths state_paths_in(const std::string& folder)
{
    Platform platform;
    platform.os = OsKind::Other;
    platform.home = folder;
    platform.program_folder = folder;
    return StatePaths(platform);
}

// Parsing and writing out again must give the same bytes, which rejects cut text, trailing bytes
// and a different layout alike. A parse error counts as not canonical.
bool is_canonical_json(std::string_view bytes, json_io::Layout layout)
{
    try {
        const auto value = json_io::parse(bytes);
        return value.is_object() && json_io::dump(value, layout, json_io::NonAscii::AsIs) == bytes;
    } catch (const std::exception&) {
        return false;
    }
}

// The whole text must be the number: 12x stops after 2 of 3 characters and is refused. stoll
// throws on empty text and on overflow, which also gives nullopt.
std::optional<long long> parse_generation(std::string_view text)
{
    try {
        std::size_t used = 0;
        const long long value = std::stoll(std::string(text), &used);
        return used == text.size() ? std::optional(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string_view record_kind_name(RecordKind kind)
{
    for (const auto& [each, name] : kKindNames) {
        if (each == kind) {
            return name;
        }
    }
    return "";
}

std::optional<RecordKind> record_kind_from_name(std::string_view name)
{
    for (const auto& [kind, each] : kKindNames) {
        if (each == name) {
            return kind;
        }
    }
    return std::nullopt;
}

// For LinkedConfig this is the path of the link, not of the file behind it, so both configuration
// kinds use the same name.
std::string record_path(RecordKind kind, const std::string& folder)
{
    switch (kind) {
    case RecordKind::Status:
        return (fs::path(folder) / "pet_status.json").string();
    case RecordKind::Command:
        return state_paths_in(folder)._command_file();
    case RecordKind::Memory:
        return (fs::path(folder) / "pet_memory.json").string();
    case RecordKind::Config:
    case RecordKind::LinkedConfig:
        return (fs::path(folder) / "pet_config.ini").string();
    case RecordKind::Reminders:
        return state_paths_in(folder).reminders_file();
    }
    return {};
}

void prepare_record_folder(RecordKind kind, const std::string& folder)
{
    fs::create_directories(folder);
    if (kind == RecordKind::LinkedConfig) {
        const fs::path kept = fs::path(folder) / "dotfiles" / "velquin.ini";
        fs::create_directories(kept.parent_path());
        // The link is made before its target exists. create_symlink throws if the name is taken,
        // so this kind needs a new folder, and a relative target would be resolved from the link's
        // own folder, so the folder must be given as an absolute path.
        fs::create_symlink(kept, record_path(kind, folder));
    }
    // Later writes change one value in this text, and the checker rebuilds its expectation from
    // the same base, so it must be in place first.
    if (kind == RecordKind::Config || kind == RecordKind::LinkedConfig) {
        panel::write_config_text(record_path(kind, folder), config_base());
    }
}

void write_record(RecordKind kind, const std::string& folder, long long generation)
{
    switch (kind) {
    case RecordKind::Status: {
        RuntimeStatus status;
        status.pid = generation;
        status.action = "idle";
        status.motion_detail = filler(generation, std::size_t{64} * 1024);
        write_runtime_status_file(record_path(kind, folder), status);
        return;
    }
    case RecordKind::Command:
        // The generation travels as created_at; a double holds whole numbers exactly up to 2^53,
        // so the checker gets it back unchanged.
        _write_pet_command(
            state_paths_in(folder), "say", static_cast<double>(generation), filler(generation, std::size_t{64} * 1024));
        return;
    case RecordKind::Memory: {
        // One store per generation, as the pet and the panel each load, change and save the file.
        static const SystemClock clock;
        ConversationMemory memory(record_path(kind, folder), 16, clock);
        memory.add_turn("第" + std::to_string(generation) + "句：" + filler(generation, 120),
            "好的，记住了" + std::to_string(generation));
        // save reports failure by its return value; throwing keeps a failed write from passing as
        // a finished one.
        if (!memory.save()) {
            throw std::runtime_error("memory save failed");
        }
        return;
    }
    case RecordKind::Config:
    case RecordKind::LinkedConfig:
        panel::set_config_values(record_path(kind, folder), {{"PET_SIZE", std::to_string(generation)}});
        return;
    case RecordKind::Reminders: {
        // As the pet does: load at start, then one save per change (a dropped one, a new one).
        ReminderKeeper keeper(record_path(kind, folder), [generation] { return "r" + std::to_string(generation); });
        keeper.start(0.0);
        // Dropping before adding keeps the list at 40 or fewer. Each change is a save, so the file
        // may briefly hold 39 reminders with the previous generation as the newest, which the
        // checker accepts.
        if (keeper.reminders().size() >= kRemindersKept) {
            keeper.remove(keeper.reminders().front().id);
        }
        ReminderWhen when;
        when.due = 4.0e9 + static_cast<double>(generation);
        when.span_seconds = 60.0;
        keeper.add(when, reminder_text(generation), 0.0);
        return;
    }
    }
}

// Takes the generation from the record itself and rebuilds the rest from it, so the caller need
// not know which write came last. Content that disagrees with the rebuilt text gives nullopt.
std::optional<long long> complete_record_generation(RecordKind kind, std::string_view bytes)
{
    switch (kind) {
    case RecordKind::Status:
    case RecordKind::Command: {
        if (!is_canonical_json(bytes, json_io::Layout::OneLine)) {
            return std::nullopt;
        }
        const auto value = json_io::parse(bytes);
        const auto generation = kind == RecordKind::Status
            ? value.at("pid").get<long long>()
            : static_cast<long long>(value.at("created_at").get<double>());
        const auto& body = value.at(kind == RecordKind::Status ? "motion_detail" : "text");
        // A head from one write with the body of another fails here, since the filler spells out
        // its own generation.
        if (body != filler(generation, std::size_t{64} * 1024)) {
            return std::nullopt;
        }
        return generation;
    }
    case RecordKind::Memory: {
        if (!is_canonical_json(bytes, json_io::Layout::Indent2)) {
            return std::nullopt;
        }
        // Every stored turn must be intact: its reply names the same generation as its question.
        const auto value = json_io::parse(bytes);
        std::optional<long long> newest;
        for (const auto& turn : value.at("recent_turns")) {
            const std::string reply = turn.at("pet").get<std::string>();
            const std::string prefix = "好的，记住了";
            if (reply.rfind(prefix, 0) != 0) {
                return std::nullopt;
            }
            const auto generation = parse_generation(std::string_view(reply).substr(prefix.size()));
            if (!generation
                || turn.at("user").get<std::string>()
                    != "第" + std::to_string(*generation) + "句：" + filler(*generation, 120)) {
                return std::nullopt;
            }
            // The last turn in the list counts as the newest. With no turns the result stays
            // nullopt.
            newest = generation;
        }
        return newest;
    }
    case RecordKind::Config:
    case RecordKind::LinkedConfig: {
        // The leading newline ties the key to the start of a line, so a longer key ending in the
        // same name does not match.
        const std::string key = "\nPET_SIZE=";
        const auto at = bytes.rfind(key);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        auto value = bytes.substr(at + key.size());
        if (!value.empty() && value.back() == '\n') {
            value.remove_suffix(1);
        }
        const auto generation = parse_generation(value);
        // The number alone proves little: 12 cut after its first digit still parses, as 1.
        // Comparing with the whole text rebuilt for that number also covers the 1500 comment
        // lines.
        if (!generation || panel::set_ini_value(config_base(), "PET_SIZE", std::to_string(*generation)) != bytes) {
            return std::nullopt;
        }
        return generation;
    }
    case RecordKind::Reminders: {
        if (!is_canonical_json(bytes, json_io::Layout::Indent2)) {
            return std::nullopt;
        }
        // Every reminder intact, the list never empty: its id, text and time name the same generation.
        const auto value = json_io::parse(bytes);
        std::optional<long long> newest;
        for (const auto& reminder : value.at("reminders")) {
            const std::string id = reminder.at("id").get<std::string>();
            const auto generation = id.size() > 1 ? parse_generation(std::string_view(id).substr(1)) : std::nullopt;
            if (!generation || reminder.at("text").get<std::string>() != reminder_text(*generation)
                || reminder.at("due").get<double>() != 4.0e9 + static_cast<double>(*generation)) {
                return std::nullopt;
            }
            // Takes the largest number, so the order of the list does not matter. An empty list
            // leaves nullopt and so counts as incomplete.
            newest = newest ? std::max(*newest, *generation) : *generation;
        }
        return newest;
    }
    }
    return std::nullopt;
}

} // namespace velquin::testing
