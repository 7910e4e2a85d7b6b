// The path of a chat message: echo, quick reply, AI call on a worker thread, and the reply hand-off.

#include "chat/ai_client.hpp"
#include "chat/conversation_memory.hpp"
#include "chat/weather_query.hpp"
#include "common/console.hpp"
#include "common/text.hpp"
#include "pet/pet_controller.hpp"

#include <thread>

namespace velquin
{

namespace
{

/// The worker body: the AI client (which answers weather questions even without the chat service), the quick
/// reply when it has no answer or on any failure.
void run_chat_worker(const std::shared_ptr<ChatRequest>& request,
    const std::shared_ptr<ChatWorker>& worker,
    const std::shared_ptr<AIChatClient>& ai,
    std::string user,
    std::optional<std::string> hint,
    std::string quick)
{
    std::optional<std::string> reply;
    // Nothing may escape this block: an exception leaving a std::thread's function ends the
    // process. Each failure path puts the quick reply in place, so the event loop finds an answer
    // to hand off.
    try {
        if (ai) {
            reply = ai->chat(user, std::nullopt, hint);
        }
        if (!reply || reply->empty()) {
            reply = quick;
        }
    } catch (const std::exception& error) {
        console::info(std::string("[AI Error] ") + error.what());
        reply = quick;
    } catch (...) {
        console::info("[AI Error] unknown failure");
        reply = quick;
    }
    // The reply must be written before the flag. The release store publishes it to a thread that
    // reads `finished` with acquire; the other order would let the event loop read a half-written
    // string.
    request->reply = std::move(reply);
    worker->finished.store(true, std::memory_order_release);
}

} // namespace

// Returns true once a worker has been started for the message, false when the text is blank or
// another message is still being answered and the shell allows only one. A refused message leaves
// the queue, the memory and the pending reply as they were.
bool PetController::_submit_user_text(
    const std::string& raw_text, bool from_conversation, const ConversationRequest& conversation_request)
{
    // Trimming only decides whether the text is blank; accepted text keeps its outer spaces and
    // line breaks.
    const std::string text = text::trim(raw_text).empty() ? std::string() : raw_text;
    if (text.empty()) {
        return false;
    }
    if (capabilities_.one_pending_message && ai_worker_running()) {
        if (from_conversation) {
            shell_.conversation_show_busy_notice();
        }
        // Only the conversation window is told about the refusal; a message from elsewhere is
        // dropped without a notice.
        return false;
    }
    schedule_.clear_queue();
    if (_memory) {
        _memory->learn_from_user(text);
        _memory->save();
    }
    const Reaction reaction = _detect_reaction(text);
    // Kept in `reply_` because the hand-off reads the reaction from there to choose the reply's
    // motion.
    reply_.note_reaction(reaction);
    _settle_after_interaction(12.0);
    _show_chat("「" + text + "」", 1800);
    _hold_action("look", 2.6);
    // Without a chat service only a weather question gets a later answer; nothing else may promise one.
    const bool answer_follows = (_ai && _ai->enabled()) || _is_weather_query(text);
    const std::string quick = _quick_reply(random_, reaction, answer_follows);

    auto request = std::make_shared<ChatRequest>();
    request->user = text;
    request->reaction = reaction;
    request->quick_reply = quick;
    request->started_at = now();
    // Without a conversation window these fields keep their defaults, so the hand-off adds a plain
    // memory turn and reports to no window.
    if (capabilities_.conversation_window) {
        request->from_conversation = from_conversation;
        request->conversation_request = conversation_request;
    }
    // The quick reply fills the wait only when the answer takes longer than 650 ms. The timer
    // holds its own request and compares it with the current one, so after a stop or a newer
    // message it does nothing.
    start_timer(650, [this, request] {
        if (reply_.request() != request || !ai_worker_running()) {
            return;
        }
        request->quick_shown = true;
        _show_chat(request->quick_reply, 6500);
        _update_ai_wait_action(now());
    });
    auto worker = std::make_shared<ChatWorker>();
    reply_.begin(request, worker);
    // The job captures shared pointers and copies, not `this`: a detached thread is never joined
    // and may still run when the controller is gone.
    auto job = [request, worker, ai = _ai, user = text, hint = reaction.hint, quick] {
        run_chat_worker(request, worker, ai, user, hint, quick);
    };
    if (launch_worker_) {
        launch_worker_(std::move(job));
    } else {
        std::thread(std::move(job)).detach();
    }
    return true;
}

// Meant to be called repeatedly from the event loop. While the worker runs it only keeps the wait
// action going; once the worker is done it passes the reply to memory, conversation window, bubble
// and motion, then clears the request so that the next call finds nothing.
void PetController::_hand_off_ai_reply()
{
    if (ai_worker_running()) {
        _update_ai_wait_action(now());
        return;
    }
    if (!reply_.request()) {
        return;
    }
    const std::shared_ptr<ChatRequest> request = reply_.request();
    const std::string reply = request->reply.value_or("");
    if (!reply.empty()) {
        const std::optional<Reaction> reaction = reply_.reaction();
        if (_memory) {
            const auto mode = request->conversation_request.find("mode");
            // A regenerated answer takes the place of the latest turn; adding it would leave the
            // same question in memory twice.
            if (capabilities_.conversation_window && mode != request->conversation_request.end()
                && mode->second == "regenerate") {
                _memory->replace_latest_turn(request->user, reply);
            } else {
                _memory->add_turn(request->user, reply);
            }
        }
        if (capabilities_.conversation_window && request->from_conversation) {
            shell_.conversation_finish_reply(reply, request->conversation_request);
        }
        // When the service gave nothing, the reply equals the quick reply. If the timer has
        // already shown that text, the bubble is not shown again, but the motion below still
        // plays.
        if (!(request->quick_shown && text::trim(reply) == text::trim(request->quick_reply))) {
            _show_chat(reply, 6000);
        }
        _play_reply_motion(reaction, reply);
        restart_idle_talk(schedule_.activity().talk_min + 60, schedule_.activity().talk_max + 60);
    }
    // Also reached with an empty reply, otherwise the same finished request would be picked up on
    // each call.
    reply_.clear();
}

// Drops the pending reply without waiting for the worker thread, which keeps its own share of the
// request and can finish unheard. Returns false, changing nothing, when no reply is pending.
bool PetController::_stop_ai_generation()
{
    if (!reply_.pending()) {
        return false;
    }
    reply_.clear();
    schedule_.clear_queue();
    _settle_after_interaction(4.0);
    _hold_action("rest", 2.0);
    return true;
}

void PetController::_clear_memory()
{
    if (!_memory) {
        _show_chat("现在没有开启记忆。", 2500);
        return;
    }
    // A returned value is the reason the clearing failed, and it is shown to the user.
    if (const auto problem = _memory->clear()) {
        _show_chat("记忆没清空：" + *problem, 4500);
        return;
    }
    _show_chat("记忆清空啦。", 2500);
}

void PetController::_on_entry_submit(const std::string& raw_text)
{
    const std::string text = text::trim(raw_text);
    bubble_.close_entry();
    if (text.empty()) {
        _hide_chat();
        return;
    }
    _submit_user_text(text);
}

void PetController::_on_entry_cancel()
{
    bubble_.close_entry();
    _hide_chat();
}

// The client is switched off but not released, so later messages still hand it to the worker,
// where it can answer weather questions.
void PetController::disable_ai()
{
    if (_ai) {
        _ai->disable();
    }
    ai_disabled_ = true;
}

void PetController::disable_auto_talk()
{
    schedule_.stop_idle_talk();
    auto_talk_disabled_ = true;
}

} // namespace velquin
