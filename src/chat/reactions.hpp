#pragma once
// Local, network-free classification of a user message into a reaction (its tone), the quick replies chosen by
// reaction, and the pet's other canned lines. Tables are immutable after first use and safe to read from any
// thread.

#include "common/random.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

/// One row of the rule table.
struct ReactionRule {
    std::string name;
    std::vector<std::string> exact; ///< whole-message words, compared with the normalised message
    std::vector<std::string> keywords; ///< substrings of the lower-cased message
    std::string hint; ///< scene hint for the AI service
};

/// The reaction a message is handled with. Records built from a bare name (remote commands) carry no hint;
/// an empty name counts as `neutral` everywhere.
struct Reaction {
    std::string name;
    std::optional<std::string> hint;

    bool operator==(const Reaction&) const = default;
};

inline constexpr std::string_view NEUTRAL_REACTION = "neutral";
inline constexpr std::string_view NEUTRAL_HINT = "普通日常聊天。回复自然、短一点，像真实对话。";

/// The rules in matching order; the order decides ties.
const std::vector<ReactionRule>& _reaction_rules();

/// The first rule that matches the message (its exact words before its keywords), or a neutral record with the
/// neutral hint. Never fails.
Reaction _detect_reaction(std::string_view message);

/// `name`, or `neutral` when the reaction is absent or its name is empty.
std::string reaction_name_or_neutral(const std::optional<Reaction>& reaction);

/// The three quick-reply lines of a reaction name; the neutral lines for a name without its own.
const std::vector<std::string>& quick_reply_lines(std::string_view reaction_name);

/// What the pet says to a request only a chat service could answer while it has none.
inline constexpr std::string_view NO_SERVICE_REPLY =
    "这个我现在答不上来：还没有能用的 AI 服务。不连服务我也能陪你聊天、记住你说的事、告诉你天气；"
    "在控制面板里设置好 AI 服务，就能回答问题了。";

/// A uniform pick from the quick-reply lines of the reaction (neutral when absent or nameless). A greeting
/// ("你好", "早上好", "晚安" …, the whole message) is answered in kind; otherwise the message matters only when no
/// answer will follow (no chat service): lines that promise one ("等我一下", "我帮你想") are left out, and a
/// request, question or look-up gets `NO_SERVICE_REPLY`.
std::string _quick_reply(
    Random& random, const std::optional<Reaction>& reaction, bool answer_follows = true, std::string_view message = {});

/// The reply to keep when the service gave none: `quick_reply` unless it promises an answer, else a new pick
/// without a promise.
std::string no_promise_reply(
    Random& random, const std::optional<Reaction>& reaction, std::string_view message, const std::string& quick_reply);

/// Lines the pet says on its own.
const std::vector<std::string>& idle_lines();
/// Lines shown when the character is clicked.
const std::vector<std::string>& click_responses();

} // namespace velquin
