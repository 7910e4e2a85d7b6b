/*
 * Holds the user memory as one JSON document, `data_`, and mirrors it to the file at `path_`. The
 * operations here lock `mutex_` and pass to the `_locked` functions, which expect it held and call
 * one another freely, since the mutex cannot be locked twice by one thread. Loading parses the
 * file, normalises its entries into a fresh document, drops expired items and writes back if
 * anything changed. Recording a turn loads first, then learns, appends and saves, so edits made to
 * the file in between are kept.
 */
#include "chat/conversation_memory.hpp"

#include "chat/conversation_memory_values.hpp"
#include "common/atomic_file.hpp"
#include "common/console.hpp"
#include "common/platform.hpp"
#include "common/regular_file.hpp"
#include "common/uuid.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace velquin
{

namespace fs = std::filesystem;
namespace mv = memory_values;

namespace
{

// Characters kept of each side of a turn; item texts are cut at the shorter default of
// `_clean_text`, 120.
constexpr std::size_t kTurnTextLimit = 180;
// A memory file past this size is unusual enough to hand its parsing memory back to the system afterwards.
constexpr std::size_t kBigFileBytes = std::size_t{1} << 20;

// Keeps only the last `limit` elements of a JSON list.
void keep_last(ConversationMemory::Json& list, std::size_t limit)
{
    // New elements go to the end, so the oldest are dropped from the front: 35 elements with a
    // limit of 30 lose the first 5. A shorter list stays as it is.
    if (list.size() > limit) {
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit));
    }
}

int effective_recent_limit(int requested)
{
    // Only 0 selects the default: 0 gives 16, 50 stays 50, and 2 or a negative number is raised to
    // 4. The result is always positive, so the later casts to `std::size_t` cannot wrap.
    const int value = requested == 0 ? ConversationMemory::DEFAULT_RECENT_TURNS : requested;
    return std::max(ConversationMemory::MIN_RECENT_TURNS, value);
}

// The cleaned text of a stored item, or absent when the item is empty or looks like a credential (never kept).
std::optional<std::string> usable_item_text(const json_io::Json& entry)
{
    // An object supplies its "text" member, any other entry is read as a text itself. The load
    // loop and `_normalize_item` both use this test, so they agree on which entries count.
    std::string text = ConversationMemory::_clean_text(
        entry.is_object() ? memory_values::member_text(entry, "text") : memory_values::text(entry));
    if (text.empty() || ConversationMemory::_looks_sensitive(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

// The shared pointer built from an empty owner only points at `clock` and never deletes it, which
// lets both constructors share one member type. The caller must therefore keep the clock alive.
ConversationMemory::ConversationMemory(std::string path, int recent_limit, const Clock& clock, IdGenerator make_id)
    : ConversationMemory(std::move(path),
        recent_limit,
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &clock),
        std::move(make_id))
{
}

ConversationMemory::ConversationMemory(
    std::string path, int recent_limit, std::shared_ptr<const Clock> clock, IdGenerator make_id)
    : path_(std::move(path))
    , recent_limit_(effective_recent_limit(recent_limit))
    , clock_(std::move(clock))
    , make_id_(make_id ? std::move(make_id) : IdGenerator(short_id))
    , data_(_empty_document())
{
    // Runs last because loading may already need the clock, the id generator and the turn limit.
    load();
}

// The shape the rest of the class relies on: every bucket and "recent_turns" exist as arrays, so
// other methods index them without checking. A loaded document starts from this too and thus
// carries the current version.
ConversationMemory::Json ConversationMemory::_empty_document()
{
    Json doc = Json::object();
    doc["version"] = FILE_VERSION;
    for (const auto& bucket : BUCKET_LIMITS) {
        doc[std::string(bucket.name)] = Json::array();
    }
    doc["recent_turns"] = Json::array();
    return doc;
}

std::string ConversationMemory::_new_id() const
{
    return make_id_();
}

std::string ConversationMemory::_now_text() const
{
    return clock_->local_now_text();
}

// ---- loading -------------------------------------------------------------------------------------------------

void ConversationMemory::load()
{
    try {
        const std::lock_guard lock(mutex_);
        _load_locked();
    } catch (...) {
        // Only the lock itself can get here; the memory keeps what it had.
    }
}

void ConversationMemory::reload()
{
    load();
}

// The caller must hold `mutex_`. What memory held before is discarded, including changes not yet
// saved, so callers load first and change afterwards.
void ConversationMemory::_load_locked()
{
    data_ = _empty_document();
    bool migrated = false;
    bool big_file = false;
    // The parsed document of a big file needed many times the memory of what is kept; the allocator keeps such
    // freed memory for the process unless asked to give it back.
    const auto give_back = [&big_file] {
        if (big_file) {
            release_free_memory();
        }
    };
    try {
        std::error_code ec;
        // The error-code overload does not throw; a path that cannot be examined counts as missing
        // and leaves the memory empty.
        if (!fs::exists(path_, ec)) {
            return;
        }
        Json raw;
        try {
            const std::string bytes = read_regular_file(path_, file_limit::MEMORY);
            big_file = bytes.size() >= kBigFileBytes;
            raw = json_io::parse(bytes);
        } catch (const FileReadError& error) {
            // Nothing at the name, or nothing that holds data (a folder, a pipe, a device): nothing to keep aside.
            if (error.problem() != FileReadProblem::Missing && error.problem() != FileReadProblem::NotRegular) {
                _keep_unreadable_copy_locked();
            }
            // Rethrown so that the outer handler resets the document and returns before any save.
            throw;
        } catch (...) {
            _keep_unreadable_copy_locked();
            throw;
        }
        // Valid JSON of another kind, such as a list, has no buckets to read; it is set aside like
        // a file that does not parse.
        if (!raw.is_object()) {
            _keep_unreadable_copy_locked();
            return;
        }
        const auto version_it = raw.find("version");
        // A file without a version counts as version 1, so it is below `FILE_VERSION` and gets
        // rewritten in the current form.
        const auto version = version_it == raw.end() ? std::optional<long long>(1) : mv::integer(*version_it);
        if (!version) {
            _keep_unreadable_copy_locked();
            return; // not a number: treated as an unreadable file
        }
        migrated = *version < FILE_VERSION;

        // Built apart and committed at the end, so a failure part-way leaves the memory empty, not half-filled.
        Json loaded = _empty_document();
        for (const auto& bucket : BUCKET_LIMITS) {
            const auto it = raw.find(bucket.name);
            if (it == raw.end() || !it->is_array()) {
                continue;
            }
            Json& items = loaded[std::string(bucket.name)];
            const Json& entries = *it;
            // Entries that are not objects, such as bare texts, come from the older layout. One of
            // them is enough to have the file rewritten, even if it falls outside the part that is
            // kept.
            for (const Json& entry : entries) {
                if (!entry.is_object()) {
                    migrated = true;
                }
            }
            // Only the last `limit` usable entries stay, so a huge file is normalised from where they begin.
            std::size_t first = entries.size();
            // Walks back from the end until `limit` usable entries are found. With 100 usable
            // entries and a limit of 30, `first` stops at 70 and entries 70 to 99 are normalised.
            // Unusable ones on the way do not count, so they take no place from older usable ones.
            for (std::size_t usable = 0; first > 0 && usable < bucket.limit; --first) {
                if (usable_item_text(entries[first - 1])) {
                    ++usable;
                }
            }
            for (std::size_t index = first; index < entries.size(); ++index) {
                if (auto item = _normalize_item(bucket.name, entries[index])) {
                    items.push_back(std::move(*item));
                }
            }
            keep_last(items, bucket.limit);
        }
        const auto turns_it = raw.find("recent_turns");
        if (turns_it != raw.end() && turns_it->is_array()) {
            Json& turns = loaded["recent_turns"];
            const Json& entries = *turns_it;
            std::size_t first = entries.size();
            // The same backward walk as for the buckets, but any object counts. Turns are copied
            // as stored, without cleaning or filling in members; whatever is not an object is left
            // out.
            for (std::size_t kept = 0; first > 0 && kept < static_cast<std::size_t>(recent_limit_); --first) {
                kept += entries[first - 1].is_object() ? 1 : 0;
            }
            for (std::size_t index = first; index < entries.size(); ++index) {
                if (entries[index].is_object()) {
                    turns.push_back(entries[index]);
                }
            }
            keep_last(turns, static_cast<std::size_t>(recent_limit_));
        }
        // The commit point: up to here the results were only in `loaded`.
        data_ = std::move(loaded);
    } catch (...) {
        data_ = _empty_document();
        give_back();
        return;
    }
    // Called after the try block, where the file's bytes and the parsed document have gone out of
    // scope; inside it they would still occupy the memory to be returned.
    give_back();
    const bool pruned = _prune_expired_locked();
    // Reached only after a successful load, since the failure paths return earlier. An unchanged
    // file is not written again, so plain loads leave it untouched.
    if (pruned || migrated) {
        _save_locked();
    }
}

void ConversationMemory::_keep_unreadable_copy_locked() const
{
    // The next save replaces the file with what memory holds now (nothing); keep the user's data beside it. Copied
    // through a temporary file, so a link planted at the copy's name is replaced, not written through.
    const fs::path copy(path_ + ".unreadable");
    try {
        // The copy has one fixed name, so a later unreadable file replaces the earlier copy. A
        // failed copy is only reported, and loading carries on.
        atomic_copy(path_, copy.string(), copy.filename().string() + ".tmp", 0600);
    } catch (const std::exception& error) {
        console::info(std::string("[Memory] cannot keep the unreadable file aside: ") + error.what());
    }
}

// Brings a stored entry to the full set of members, or gives nothing when its text is unusable. A
// bare text becomes a new item with default values; an object keeps what it has and gets defaults
// only for what is missing or invalid.
std::optional<ConversationMemory::Json> ConversationMemory::_normalize_item(
    std::string_view bucket, const Json& entry) const
{
    const bool is_map = entry.is_object();
    const auto usable = usable_item_text(entry);
    if (!usable) {
        return std::nullopt;
    }
    const std::string& text = *usable;
    const std::string now = _now_text();
    if (!is_map) {
        Json item = Json::object();
        item["id"] = _new_id();
        item["text"] = text;
        item["topic"] = _topic_for(text, bucket);
        item["source"] = "legacy";
        item["created_at"] = now;
        item["updated_at"] = now;
        item["expires_at"] = nullptr;
        item["importance"] = 3;
        item["pinned"] = false;
        item["previous_values"] = Json::array();
        return item;
    }

    const auto or_else = [](std::string value, std::string fallback) { return value.empty() ? fallback : value; };
    // Each time stands in for the other: an entry with only "updated_at" gets that value for both,
    // one with only "created_at" likewise, and one with neither gets the current time twice.
    const std::string created_at =
        or_else(mv::member_text(entry, "created_at"), or_else(mv::member_text(entry, "updated_at"), now));
    const std::string expires_at = mv::member_text(entry, "expires_at");
    const auto importance_it = entry.find("importance");
    // A missing importance or one that is not a number becomes 3; the clamp below then turns 9
    // into 5 and 0 into 1.
    const long long importance = importance_it == entry.end() ? 3 : mv::integer(*importance_it).value_or(3);
    const auto pinned_it = entry.find("pinned");
    const auto previous_it = entry.find("previous_values");
    Json previous = Json::array();
    if (previous_it != entry.end() && previous_it->is_array()) {
        for (const Json& value : *previous_it) {
            if (value.is_object()) {
                previous.push_back(value);
            }
        }
        keep_last(previous, PREVIOUS_VALUES_KEPT);
    }

    const std::string id = mv::member_text(entry, "id");
    const std::string topic = mv::member_text(entry, "topic");
    Json item = Json::object();
    item["id"] = id.empty() ? _new_id() : id;
    item["text"] = text;
    item["topic"] = topic.empty() ? _topic_for(text, bucket) : topic;
    item["source"] = or_else(mv::member_text(entry, "source"), "legacy");
    item["created_at"] = created_at;
    item["updated_at"] = or_else(mv::member_text(entry, "updated_at"), created_at);
    // No expiry is stored as null, not as an empty text, matching what items made from bare texts
    // get.
    item["expires_at"] = expires_at.empty() ? Json(nullptr) : Json(expires_at);
    item["importance"] = std::clamp<long long>(importance, 1, 5);
    item["pinned"] = pinned_it != entry.end() && mv::flag(*pinned_it);
    item["previous_values"] = std::move(previous);
    return item;
}

// Returns whether anything was dropped, so the caller knows if a save is needed. It changes only
// `data_`.
bool ConversationMemory::_prune_expired_locked()
{
    const auto now = mv::parse_time_text(_now_text());
    // Without a readable current time nothing can be judged expired, so everything stays.
    if (!now) {
        return false;
    }
    bool dropped = false;
    for (const auto& bucket : BUCKET_LIMITS) {
        Json& items = data_[std::string(bucket.name)];
        Json kept = Json::array();
        for (Json& item : items) {
            const auto expires = mv::parse_time_text(mv::member_text(item, "expires_at"));
            // An item whose expiry equals the current time is already dropped. One with no expiry,
            // or one that cannot be parsed as a time, is kept.
            if (expires && *expires <= *now) {
                dropped = true;
            } else {
                kept.push_back(std::move(item));
            }
        }
        items = std::move(kept);
    }
    return dropped;
}

// ---- saving and clearing -------------------------------------------------------------------------------------

bool ConversationMemory::save()
{
    try {
        const std::lock_guard lock(mutex_);
        return _save_locked();
    } catch (...) {
        return false;
    }
}

// The caller must hold `mutex_`. Failures are printed and returned as false instead of thrown, so
// callers that ignore the result carry on with the document in memory.
bool ConversationMemory::_save_locked(std::string* error)
{
    try {
        const fs::path target(path_);
        // A bare file name has no parent folder to create.
        if (target.has_parent_path()) {
            fs::create_directories(target.parent_path());
        }
        const std::string bytes = json_io::dump(data_, json_io::Layout::Indent2, json_io::NonAscii::AsIs);
        // Owner-only: the file holds what the user told the pet about themselves.
        atomic_write(path_, bytes, target.filename().string() + ".tmp", 0600);
        return true;
    } catch (const std::exception& e) {
        console::info(std::string("[Memory] save failed: ") + e.what());
        if (error) {
            *error = e.what();
        }
    } catch (...) {
        console::info("[Memory] save failed: unknown error");
        if (error) {
            *error = "unknown error";
        }
    }
    return false;
}

std::optional<std::string> ConversationMemory::clear()
{
    std::string problem;
    try {
        const std::lock_guard lock(mutex_);
        // Set aside, not destroyed, so the document can be put back if neither deleting nor
        // overwriting works.
        Json kept = std::move(data_);
        data_ = _empty_document();
        std::error_code ec;
        // unlink, not remove: a folder standing at the memory path must not be deleted in its place.
        if (!fs::exists(path_, ec) || ::unlink(path_.c_str()) == 0) {
            // A file that does not exist needs no deleting, so this counts as success too.
            return std::nullopt;
        }
        // Read at once, because the save below makes system calls that can overwrite `errno`.
        const std::string unlink_error = std::strerror(errno);
        std::string save_error;
        if (_save_locked(&save_error)) {
            return std::nullopt;
        }
        // The file still holds everything and would come back at the next load: nothing is forgotten.
        data_ = std::move(kept);
        problem = "cannot delete " + path_ + " (" + unlink_error + ") nor empty it (" + save_error + ")";
    } catch (const std::exception& e) {
        problem = e.what();
    } catch (...) {
        problem = "unknown error";
    }
    console::info("[Memory] clear failed: " + problem);
    return problem;
}

// ---- turns ---------------------------------------------------------------------------------------------------

void ConversationMemory::add_turn(std::string_view user_text, std::string_view pet_text)
{
    try {
        const std::lock_guard lock(mutex_);
        _add_turn_locked(user_text, pet_text);
    } catch (...) {
    }
}

void ConversationMemory::_add_turn_locked(std::string_view user_text, std::string_view pet_text)
{
    const std::string user = _clean_text(user_text, kTurnTextLimit);
    const std::string pet = _clean_text(pet_text, kTurnTextLimit);
    // One empty side is fine: a user text without an answer is still recorded.
    if (user.empty() && pet.empty()) {
        return;
    }
    // Checked before anything is loaded, learned or appended, so a refused turn leaves both memory
    // and file unchanged.
    if (_looks_sensitive(user) || _looks_sensitive(pet)) {
        return;
    }
    _load_locked(); // the panel may have edited the file since
    // Learning must follow the load, which would otherwise wipe what was learned. The single save
    // at the end then writes the learned items and the turn together.
    _learn_locked(user);
    Json turn = Json::object();
    turn["id"] = _new_id();
    turn["time"] = _now_text();
    turn["user"] = user;
    turn["pet"] = pet;
    Json& turns = data_["recent_turns"];
    turns.push_back(std::move(turn));
    keep_last(turns, static_cast<std::size_t>(recent_limit_));
    _save_locked();
}

void ConversationMemory::replace_latest_turn(std::string_view user_text, std::string_view pet_text)
{
    try {
        const std::lock_guard lock(mutex_);
        // Cleaned and cut exactly as when a turn is recorded, so a message longer than 180
        // characters still matches its shortened stored form.
        const std::string user = _clean_text(user_text, kTurnTextLimit);
        const std::string pet = _clean_text(pet_text, kTurnTextLimit);
        if (_looks_sensitive(user) || _looks_sensitive(pet)) {
            return;
        }
        _load_locked();
        Json& turns = data_["recent_turns"];
        // Goes from the newest turn back, so when the same text was sent several times only the
        // latest is changed.
        for (auto it = turns.rbegin(); it != turns.rend(); ++it) {
            if (!it->is_object() || _clean_text(mv::member_text(*it, "user"), kTurnTextLimit) != user) {
                continue;
            }
            (*it)["pet"] = pet;
            (*it)["time"] = _now_text();
            // Turns are loaded as stored and may lack an id; it is filled in here.
            if (mv::member_text(*it, "id").empty()) {
                (*it)["id"] = _new_id();
            }
            _save_locked();
            return;
        }
        // No stored turn matched. The `_locked` variant is needed because `mutex_` is already
        // held; it loads the file again and, unlike a replacement, also learns from the user text.
        _add_turn_locked(user, pet);
    } catch (...) {
    }
}

// ---- reading -------------------------------------------------------------------------------------------------

ConversationMemory::Json ConversationMemory::data() const
{
    try {
        const std::lock_guard lock(mutex_);
        return data_;
    } catch (...) {
        // If locking or copying fails, the caller still gets a document with all its arrays.
        return _empty_document();
    }
}

void ConversationMemory::with_data(const std::function<void(const Json&)>& reader) const
{
    const std::lock_guard lock(mutex_);
    // Hands over the document itself, which spares the copy `data` makes. The reference is
    // protected only during the call, so `reader` must copy whatever it wants to keep.
    reader(data_);
}

} // namespace velquin
