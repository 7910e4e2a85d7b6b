// The path of a chat message: echo, quick reply, AI call on a worker thread, the reply hand-off, and the character's
// acting while an answer is pending and after it arrives.

#include "pet/pet_chat.hpp"

#include "chat/ai_client.hpp"
#include "chat/chat_motions.hpp"
#include "chat/conversation_memory.hpp"
#include "chat/weather_query.hpp"
#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/platform.hpp"
#include "common/random.hpp"
#include "common/text.hpp"
#include "pet/chat_log_import.hpp"
#include "pet/config.hpp"

#include <algorithm>
#include <thread>

namespace velquin
{

namespace
{

/// How often at most the growing words are shown again: the bubble takes a new size and place each time.
constexpr double STREAM_SHOW_INTERVAL = 0.25;
constexpr const char* CUT_MARK = "……（回复中断了）";

/// The worker body: the AI client (which answers weather questions even without the chat service), its words
/// handed over as they grow; the quick reply when it has no answer or on any failure.
void run_chat_worker(const std::shared_ptr<ChatRequest>& request,
    const std::shared_ptr<ChatWorker>& worker,
    const std::shared_ptr<AIChatClient>& ai,
    std::string user,
    std::optional<std::string> hint,
    std::string quick)
{
    try {
        if (ai) {
            ChatRequest& shared = *request;
            const ChatOutcome outcome = ai->answer(user, std::nullopt, hint, [&shared](const std::string& text) {
                if (shared.cancelled.load(std::memory_order_relaxed)) {
                    return false;
                }
                shared.growing.set(text);
                return true;
            });
            request->reply = outcome.reply;
            request->reply_cut = outcome.cut;
            request->failure = outcome.failure;
            request->failure_status = outcome.status;
            request->from_service = outcome.from_service;
        }
    } catch (const std::exception& error) {
        console::info(std::string("[AI Error] ") + error.what());
        request->reply.reset();
    } catch (...) {
        console::info("[AI Error] unknown failure");
        request->reply.reset();
    }
    if (!request->reply || request->reply->empty()) {
        request->reply = std::move(quick);
        request->local_reply = true;
    }
    worker->finished.store(true, std::memory_order_release);
}

} // namespace

PetChat::PetChat(PetShell& shell,
    ChatStage& stage,
    ActionSchedule& schedule,
    const Clock& clock,
    Random& random,
    StartTimer start_timer)
    : shell_(shell)
    , stage_(stage)
    , schedule_(schedule)
    , clock_(clock)
    , random_(random)
    , start_timer_(std::move(start_timer))
{
}

void PetChat::set_ai_client(std::shared_ptr<AIChatClient> ai)
{
    ai_ = std::move(ai);
    // The start-up switch holds from the first tick on, which may already run a chat command.
    if (ai_disabled_ && ai_) {
        ai_->disable();
    }
}

std::shared_ptr<AIChatClient> PetChat::default_ai_client(const PetConfig& config,
    const Platform& platform,
    const std::shared_ptr<ConversationMemory>& memory,
    const std::shared_ptr<ChatLogImport>& history)
{
    AIChatClientOptions options;
    options.setting = [config](const std::string& key) { return config.raw(key); };
    options.environment = [platform](const std::string& key) { return platform.env(key); };
    if (memory) {
        options.memory_context = [memory](int limit) { return memory->context(static_cast<std::size_t>(limit)); };
    }
    if (history) {
        // Empty until the log has loaded beside the pet's start, and when it gave nothing.
        options.style_lines = [history](int limit) { return history->style_lines(limit); };
    }
    return std::make_shared<AIChatClient>(std::move(options));
}

void PetChat::disable_ai()
{
    if (ai_) {
        ai_->disable();
    }
    ai_disabled_ = true;
}

bool PetChat::submit(
    const std::string& raw_text, bool from_conversation, const ConversationRequest& conversation_request)
{
    const std::string text = text::trim(raw_text).empty() ? std::string() : raw_text;
    if (text.empty()) {
        return false;
    }
    // Reminders and focus are answered here at once, also while an answer from the service is on its way.
    if (local_answer_) {
        if (std::optional<std::string> answer = local_answer_(text)) {
            if (capabilities_.conversation_window && from_conversation) {
                // After the window has taken the message as sent (it shows its row, then waits for the answer).
                start_timer_(0, [this, answer = std::move(*answer), conversation_request] {
                    shell_.conversation_finish_reply(answer, conversation_request);
                });
            }
            return true;
        }
    }
    if (capabilities_.one_pending_message && worker_running()) {
        if (from_conversation) {
            shell_.conversation_show_busy_notice();
        }
        return false;
    }
    schedule_.clear_queue();
    if (memory_) {
        memory_->learn_from_user(text);
        memory_->save();
    }
    const Reaction reaction = _detect_reaction(text);
    reply_.note_reaction(reaction);
    stage_.settle(12.0);
    stage_.echo("「" + text + "」", 1800);
    stage_.hold_action("look", 2.6);
    // Without a chat service only a weather question gets a later answer; nothing else may promise one.
    const bool answer_follows = (ai_ && ai_->enabled()) || _is_weather_query(text);
    const std::string quick = _quick_reply(random_, reaction, answer_follows, text);

    auto request = std::make_shared<ChatRequest>();
    request->user = text;
    request->reaction = reaction;
    request->quick_reply = quick;
    request->started_at = clock_.now();
    if (capabilities_.conversation_window) {
        request->from_conversation = from_conversation;
        request->conversation_request = conversation_request;
    }
    start_timer_(650, [this, request] {
        // Words that already stream in are the answer; the quick reply would only interrupt them.
        if (reply_.request() != request || !worker_running() || request->words_shown) {
            return;
        }
        request->quick_shown = true;
        stage_.say(request->quick_reply, 6500);
        update_wait_action(clock_.now());
    });
    auto worker = std::make_shared<ChatWorker>();
    if (reply_.request()) {
        reply_.request()->cancelled.store(true, std::memory_order_relaxed); // its stream may end now
    }
    reply_.begin(request, worker);
    auto job = [request, worker, ai = ai_, user = text, hint = reaction.hint, quick] {
        run_chat_worker(request, worker, ai, user, hint, quick);
    };
    if (launch_worker_) {
        launch_worker_(std::move(job));
    } else {
        std::thread(std::move(job)).detach();
    }
    return true;
}

void PetChat::show_growing_words()
{
    const std::shared_ptr<ChatRequest>& request = reply_.request();
    const auto [text, version] = request->growing.get();
    const double now = clock_.now();
    const std::string words = text::trim(text);
    if (version == request->shown_version || words.empty()
        || (request->words_shown && now - request->shown_at < STREAM_SHOW_INTERVAL)) {
        return;
    }
    const bool first = !request->words_shown;
    request->words_shown = true;
    request->shown_version = version;
    request->shown_at = now;
    stage_.say_partial(words, 6000);
    if (capabilities_.conversation_window && request->from_conversation) {
        ConversationRequest partial = request->conversation_request;
        partial[std::string(PARTIAL_REPLY_KEY)] = "1";
        shell_.conversation_finish_reply(words, partial);
    }
    if (first) {
        play_reply_motion(reply_.reaction(), words);
    }
}

void PetChat::remember(const ChatRequest& request, const std::string& reply)
{
    if (!memory_) {
        return;
    }
    const auto mode = request.conversation_request.find("mode");
    if (capabilities_.conversation_window && mode != request.conversation_request.end()
        && mode->second == "regenerate") {
        memory_->replace_latest_turn(request.user, reply);
    } else {
        memory_->add_turn(request.user, reply);
    }
}

void PetChat::hand_off()
{
    if (worker_running()) {
        show_growing_words();
        // Once words show, the reply motion plays; the wait motion would take the stage back.
        if (!reply_.request() || !reply_.request()->words_shown) {
            update_wait_action(clock_.now());
        }
        return;
    }
    if (!reply_.request()) {
        return;
    }
    const std::shared_ptr<ChatRequest> request = reply_.request();
    std::string reply = request->reply.value_or("");
    if (request->from_service) {
        noticed_failures_.clear(); // the service works again: the next failure is worth a word
    }
    if (request->local_reply && ai_ && ai_->enabled()) {
        // The service was asked and gave nothing: the local reply may not promise an answer that will not follow.
        reply = no_promise_reply(random_, reply_.reaction(), request->user, reply);
    }
    if (!reply.empty()) {
        const std::optional<Reaction> reaction = reply_.reaction();
        remember(*request, reply);
        std::string shown = request->reply_cut ? reply + CUT_MARK : reply;
        if (request->failure != AIFailure::None && noticed_failures_.insert(request->failure).second) {
            // Once per kind of failure until the service works again; memory keeps only the reply itself.
            shown += "\n" + ai_failure_notice(request->failure, request->failure_status);
        }
        if (capabilities_.conversation_window && request->from_conversation) {
            shell_.conversation_finish_reply(shown, request->conversation_request);
        }
        if (!(request->quick_shown && text::trim(shown) == text::trim(request->quick_reply))) {
            stage_.say(shown, 6000);
        }
        if (!request->words_shown) {
            play_reply_motion(reaction, reply);
        }
        const ActivitySettings& activity = schedule_.activity();
        schedule_.restart_idle_talk(clock_.now(), random_.uniform_int(activity.talk_min + 60, activity.talk_max + 60));
    }
    reply_.clear();
}

bool PetChat::stop()
{
    if (!reply_.pending()) {
        return false;
    }
    if (const std::shared_ptr<ChatRequest> request = reply_.request()) {
        request->cancelled.store(true, std::memory_order_relaxed);
        // Words that already showed stay, as said: the window gets all that arrived and memory keeps it.
        const std::string words = text::trim(request->growing.get().first);
        if (request->words_shown && !words.empty()) {
            remember(*request, words);
            if (capabilities_.conversation_window && request->from_conversation) {
                ConversationRequest partial = request->conversation_request;
                partial[std::string(PARTIAL_REPLY_KEY)] = "1";
                shell_.conversation_finish_reply(words, partial);
            }
        }
    }
    reply_.clear();
    schedule_.clear_queue();
    stage_.settle(4.0);
    stage_.hold_action("rest", 2.0);
    return true;
}

void PetChat::clear_memory()
{
    if (!memory_) {
        stage_.say("现在没有开启记忆。", 2500);
        return;
    }
    if (const auto problem = memory_->clear()) {
        stage_.say("记忆没清空：" + *problem, 4500);
        return;
    }
    stage_.say("记忆清空啦。", 2500);
}

void PetChat::reload_memory()
{
    if (memory_) {
        memory_->reload();
        stage_.say("记忆已更新。", 1800);
    }
}

json_io::Json PetChat::recent_turns() const
{
    json_io::Json turns = json_io::Json::array();
    if (memory_) {
        memory_->with_data([&turns](const json_io::Json& data) {
            const auto found = data.find("recent_turns");
            if (found != data.end() && found->is_array()) {
                turns = *found;
            }
        });
    }
    return turns;
}

std::string PetChat::wait_action(const std::optional<Reaction>& reaction, double elapsed_seconds)
{
    return _wait_action_for_reaction_name(reaction_name_or_neutral(reaction), elapsed_seconds);
}

void PetChat::update_wait_action(double now)
{
    const double start = reply_.request() ? reply_.request()->started_at : now;
    const std::optional<Reaction> reaction = reply_.reaction();
    const std::string name = reaction_name_or_neutral(reaction);
    schedule_.set_sequence_label(_wait_motion_label(name));
    const std::string next = wait_action(reaction, std::max(0.0, now - start));
    if (next != schedule_.action()) {
        stage_.end_edge_peek();
        stage_.hold_action(next, 1.1);
    } else {
        schedule_.set_action_end(now + 0.6);
    }
}

void PetChat::play_reply_motion(const std::optional<Reaction>& reaction, const std::optional<std::string>& reply)
{
    const SequenceSpec motion = reply_motion_for(reaction_name_or_neutral(reaction), reply);
    stage_.end_edge_peek();
    if (motion.steps.empty()) {
        schedule_.start_sequence({}, motion.label);
        return;
    }
    schedule_.start_sequence(std::vector<Step>(motion.steps.begin() + 1, motion.steps.end()), motion.label);
    stage_.hold_action(motion.steps.front().action, motion.steps.front().seconds);
}

void PetChat::play_wait_motion(const std::string& reaction)
{
    stage_.end_edge_peek();
    schedule_.start_sequence(_wait_motion_steps_for_reaction(reaction), _wait_motion_label(reaction));
    stage_.settle(8.0);
    stage_.advance_queue();
}

} // namespace velquin
