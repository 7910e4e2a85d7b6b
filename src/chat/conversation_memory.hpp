#pragma once
// The pet's small long-term memory of the user: facts, preferences, the form of address and explicit notes learned
// from the user's messages, plus the latest conversation turns, kept in one JSON file (pet_memory.json) that the
// control panel also reads and edits.
//
// Thread-safety: every public operation holds one lock for its whole duration, so the event-loop thread and the
// chat worker (which calls `context`) never interleave a save with another save or with a change.
// Failures: no operation throws. File problems become an empty memory (loading) or the console line
// "[Memory] save failed: {error}" (saving), and the file on disk is never left half-written.

#include "common/clock.hpp"
#include "common/json_io.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velquin
{

class ConversationMemory
{
public:
    using Json = json_io::Json;
    /// Makes the `id` of new items and turns; `short_id` unless a test supplies its own.
    using IdGenerator = std::function<std::string()>;

    struct BucketLimit {
        std::string_view name;
        std::size_t limit;
    };
    /// Buckets in file order with the number of items each keeps.
    static constexpr std::array<BucketLimit, 3> BUCKET_LIMITS{{{"facts", 30}, {"preferences", 30}, {"notes", 40}}};
    static constexpr int DEFAULT_RECENT_TURNS = 16;
    static constexpr int MIN_RECENT_TURNS = 4;
    static constexpr std::size_t DEFAULT_CONTEXT_TURNS = 8;
    static constexpr int FILE_VERSION = 3;
    /// Earlier texts an item keeps in `previous_values`.
    static constexpr std::size_t PREVIOUS_VALUES_KEPT = 5;

    /// Stores the settings and loads the file. `recent_limit` 0 means the default of 16; any value is raised to 4.
    /// The store shares its clock: a chat worker may still use the store after its creator is gone.
    ConversationMemory(
        std::string path, int recent_limit, std::shared_ptr<const Clock> clock, IdGenerator make_id = {});
    /// The same with a clock that outlives the store and every thread using it.
    ConversationMemory(std::string path, int recent_limit, const Clock& clock, IdGenerator make_id = {});
    ConversationMemory(const ConversationMemory&) = delete;
    ConversationMemory& operator=(const ConversationMemory&) = delete;

    const std::string& path() const { return path_; }
    int recent_limit() const { return recent_limit_; }

    /// Replaces the in-memory document by the file's content: normalised, migrated to the current version and
    /// pruned of expired items; the file is rewritten when migration or pruning changed it. A missing, unreadable
    /// or invalid file gives an empty memory and is left as it is.
    void load();
    /// The same as `load` (the panel's "reload_memory" command).
    void reload();
    /// Writes the document through a temporary file and an atomic replace (owner-only permissions). Prints the
    /// failure line and returns false when that fails; the old file then stays intact.
    bool save();
    /// Forgets everything and deletes the file; when it cannot be deleted the empty document is saved over it.
    /// When that fails too, nothing is forgotten: prints "[Memory] clear failed: {error}" and returns the error.
    std::optional<std::string> clear();

    /// Learns notes, the form of address, preferences and facts from one user message. Does not save.
    void learn_from_user(std::string_view text);
    /// Re-reads the file, learns from the user text, appends the turn and saves. A turn where either side looks
    /// like a credential, or both sides are empty, is not recorded at all.
    void add_turn(std::string_view user_text, std::string_view pet_text);
    /// For a regenerated answer: gives the newest stored turn of this user text the new reply and time (nothing is
    /// learned), or records a new turn when no stored turn matches.
    void replace_latest_turn(std::string_view user_text, std::string_view pet_text);

    /// The Chinese context text for the AI service (preferences, facts, notes, then the last `recent_turns`
    /// turns), or absent when nothing is stored. Prunes expired items first and saves when any were dropped.
    std::optional<std::string> context(std::size_t recent_turns = DEFAULT_CONTEXT_TURNS);

    /// A copy of the whole document, taken under the lock.
    Json data() const;
    /// Runs `reader` on the document under the lock. `reader` must not call back into this store; an exception it
    /// throws reaches the caller after the lock is released.
    void with_data(const std::function<void(const Json&)>& reader) const;

    // Text rules, shared with the tests and the panel side.

    /// Trims, collapses white space runs to one blank, cuts to `limit` characters and trims again.
    static std::string _clean_text(std::string_view text, std::size_t limit = 120);
    /// True when the lower-cased text contains a word that marks credentials or identity numbers.
    static bool _looks_sensitive(std::string_view text);
    /// The replacement key of a cleaned text in a bucket ("" never matches another item).
    static std::string _topic_for(std::string_view text, std::string_view bucket);
    /// How many days a learned text of the bucket stays, or absent for no expiry (pinned items never expire).
    static std::optional<int> _expiry_days(std::string_view bucket, std::string_view text);

private:
    static Json _empty_document();

    void _load_locked();
    /// Copies a file that cannot be read as memory to "<path>.unreadable" before a save can replace it.
    void _keep_unreadable_copy_locked() const;
    /// `error`, when given, receives the failure's text.
    bool _save_locked(std::string* error = nullptr);
    bool _prune_expired_locked();
    std::optional<Json> _normalize_item(std::string_view bucket, const Json& entry) const;
    void _learn_locked(std::string_view text);
    void _append_unique(std::string_view bucket,
        std::string_view text,
        std::size_t limit,
        std::string_view source = "auto",
        int importance = 3,
        bool pinned = false);
    void _add_turn_locked(std::string_view user_text, std::string_view pet_text);
    std::optional<std::string> _context_locked(std::size_t recent_turns);
    std::string _new_id() const;
    std::string _now_text() const;

    const std::string path_;
    const int recent_limit_;
    const std::shared_ptr<const Clock> clock_;
    IdGenerator make_id_;
    mutable std::mutex mutex_;
    Json data_;
};

} // namespace velquin
