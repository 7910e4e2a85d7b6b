#pragma once
// Records that a writer process rewrites over and over while it is killed at random moments, and the check that
// what is left on disk is one of them, whole.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::testing
{

/// `LinkedConfig` is the configuration reached through a symbolic link to a file kept in another folder.
enum class RecordKind { Status, Command, Memory, Config, LinkedConfig, Reminders };

/// Name used on the writer's command line and in test names.
std::string_view record_kind_name(RecordKind kind);
std::optional<RecordKind> record_kind_from_name(std::string_view name);

/// The file the kind's writer replaces inside `folder`.
std::string record_path(RecordKind kind, const std::string& folder);

/// Prepares `folder` for the kind's writer (the configuration's comments, for example).
void prepare_record_folder(RecordKind kind, const std::string& folder);

/// Writes generation `generation` of the record through the program's own writer for that file. Records are
/// large (hundreds of kilobytes), so a kill often lands in the middle of a write.
void write_record(RecordKind kind, const std::string& folder, long long generation);

/// The generation `bytes` hold when they are one complete record as the writer wrote it, else absent.
std::optional<long long> complete_record_generation(RecordKind kind, std::string_view bytes);

} // namespace velquin::testing
