// The memory as the Chinese context text the AI service receives with every message.

#include "chat/conversation_memory.hpp"
#include "chat/conversation_memory_values.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace velquin
{

namespace mv = memory_values;

namespace
{

// Caps each section below what its bucket can store, 30 or 40 items, to bound the text.
constexpr std::size_t kItemsPerSection = 12;

struct Section {
    std::string_view bucket;
    std::string_view heading;
};

// Array order is the order of sections in the text. The bucket names must match BUCKET_LIMITS,
// because data_ is indexed with them.
constexpr std::array<Section, 3> kSections{{
    {"preferences", "用户偏好："},
    {"facts", "用户当前有效的近况/事实（临时内容不要当成永久信息）："},
    {"notes", "用户明确要求记住的事："},
}};

// Pairs compare the pin first and importance second, so a pinned item of importance 1 outranks an
// unpinned one of 5. A missing or non-integer importance counts as 3.
std::pair<bool, long long> rank_of(const ConversationMemory::Json& item)
{
    const auto pinned = item.find("pinned");
    const auto importance = item.find("importance");
    return {
        pinned != item.end() && mv::flag(*pinned), importance == item.end() ? 3 : mv::integer(*importance).value_or(3)};
}

} // namespace

std::optional<std::string> ConversationMemory::context(std::size_t recent_turns)
{
    try {
        const std::lock_guard lock(mutex_);
        return _context_locked(recent_turns);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> ConversationMemory::_context_locked(std::size_t recent_turns)
{
    // Pruning and rendering happen under one lock, on data_ as it stands; the file is not read
    // again here.
    if (_prune_expired_locked()) {
        _save_locked();
    }
    std::vector<std::string> sections;
    for (const Section& section : kSections) {
        const Json& items = data_[std::string(section.bucket)];
        // Pointers into data_ avoid copying items and stay valid because the bucket is not changed
        // while they are used.
        std::vector<const Json*> ranked;
        for (const Json& item : items) {
            if (item.is_object()) {
                ranked.push_back(&item);
            }
        }
        if (ranked.empty()) {
            continue;
        }
        // Ascending and stable, then the tail: pinned and important items win, and among equals the newest.
        std::stable_sort(
            ranked.begin(), ranked.end(), [](const Json* a, const Json* b) { return rank_of(*a) < rank_of(*b); });
        // With 15 items, first is 3: the three lowest ranked are left out and the highest ranked
        // comes last.
        const std::size_t first = ranked.size() > kItemsPerSection ? ranked.size() - kItemsPerSection : 0;
        std::string lines(section.heading);
        for (std::size_t i = first; i < ranked.size(); ++i) {
            lines += "\n- " + mv::member_text(*ranked[i], "text");
        }
        sections.push_back(std::move(lines));
    }

    const Json& turns = data_["recent_turns"];
    // Asking for 0 turns leaves out the whole section, heading included.
    if (!turns.empty() && recent_turns > 0) {
        // With 16 stored turns and 8 requested, rendering starts at index 8 and runs from older to
        // newer.
        const std::size_t first = turns.size() > recent_turns ? turns.size() - recent_turns : 0;
        std::vector<std::string> rendered;
        for (std::size_t i = first; i < turns.size(); ++i) {
            rendered.push_back(
                "用户: " + mv::member_text(turns[i], "user") + "\n你: " + mv::member_text(turns[i], "pet"));
        }
        sections.push_back("最近对话：\n" + text::join(rendered, "\n"));
    }

    if (sections.empty()) {
        return std::nullopt;
    }
    return text::join(sections, "\n\n");
}

} // namespace velquin
