#pragma once
// The chat part of the pet: a typed message from its echo to the reply hand-off, the quick reply, the wait motions
// while the answer is on its way and the reply motion after it, the AI client the worker thread asks, and the
// conversation memory. Event-loop thread only; the worker thread touches only its request (see PendingReply).

#include "chat/reactions.hpp"
#include "common/json_io.hpp"
#include "pet/action_schedule.hpp"
#include "pet/chat_request.hpp"
#include "pet/chat_stage.hpp"
#include "pet/pending_reply.hpp"
#include "pet/pet_shell.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velquin
{

class AIChatClient;
class ChatLogImport;
class Clock;
class ConversationMemory;
class PetConfig;
class Random;
struct Platform;

class PetChat
{
public:
    /// A one-shot timer on the event loop (the controller's, which lets the frame loop see what the callback
    /// changed).
    using StartTimer = std::function<PetShell::TimerId(int milliseconds, std::function<void()> callback)>;

    /// Talks to the conversation window through `shell`, acts through `stage` and plays its motions on `schedule`;
    /// all of them outlive this part.
    PetChat(PetShell& shell,
        ChatStage& stage,
        ActionSchedule& schedule,
        const Clock& clock,
        Random& random,
        StartTimer start_timer);

    /// The conversation memory (read from the configuration with the rest of it); none when it is switched off.
    void set_memory(std::shared_ptr<ConversationMemory> memory) { memory_ = std::move(memory); }
    /// The shell's habits, known once it is attached.
    void set_capabilities(const ShellCapabilities& capabilities) { capabilities_ = capabilities; }
    /// The AI client from now on (built at start); none answers only with quick replies and weather.
    void set_ai_client(std::shared_ptr<AIChatClient> ai);
    /// The client the configuration asks for, with the memory's context and the imported chat history's style.
    static std::shared_ptr<AIChatClient> default_ai_client(const PetConfig& config,
        const Platform& platform,
        const std::shared_ptr<ConversationMemory>& memory,
        const std::shared_ptr<ChatLogImport>& history);
    /// Switches the AI client off for the whole run, also one set later.
    void disable_ai();
    /// Answers a message locally when it returns an answer (it also shows it); the message then goes no further.
    using LocalAnswer = std::function<std::optional<std::string>(const std::string& text)>;
    void set_local_answer(LocalAnswer answer) { local_answer_ = std::move(answer); }
    /// How a worker thread is started (tests run the jobs by hand); default: a detached thread.
    void set_worker_launcher(WorkerLauncher launcher) { launch_worker_ = std::move(launcher); }

    /// `_submit_user_text`: echoes the message, answers it quickly and asks the worker for the real answer. A shell
    /// with `one_pending_message` refuses a second message while one is pending (false); otherwise a new message
    /// replaces the pending one. True when a request was started.
    bool submit(const std::string& text, bool from_conversation = false, const ConversationRequest& request = {});
    /// `_hand_off_ai_reply`, the first step of every tick: while the worker runs the wait motion goes on, or the
    /// streamed words show as they grow (at most every quarter second; the reply motion starts with the first);
    /// once it finished, its reply is remembered, shown and acted, with a short notice when the service failed
    /// (once per kind of failure until it works again).
    void hand_off();
    /// `_stop_ai_generation`: forgets the pending request and ends its stream; words that already showed stay
    /// (remembered, and all of them in the conversation window). False when nothing was pending.
    bool stop();
    /// `_clear_memory` and the panel's reload, each said in the bubble.
    void clear_memory();
    void reload_memory();

    /// `_ai_wait_action`: the wait motion's action `elapsed_seconds` into the wait.
    static std::string wait_action(const std::optional<Reaction>& reaction, double elapsed_seconds);
    /// `_update_ai_wait_action`: keeps the wait motion of the pending message's reaction playing.
    void update_wait_action(double now);
    /// `_play_reply_motion`: the motion that goes with a reply of `reaction`.
    void play_reply_motion(const std::optional<Reaction>& reaction, const std::optional<std::string>& reply);
    /// The panel's wait-motion preview of `reaction`.
    void play_wait_motion(const std::string& reaction);

    /// The worker of the pending request still runs.
    bool worker_running() const { return reply_.worker_running(); }
    /// A message is pending (its worker may have finished, the hand-off not yet come).
    bool pending() const { return reply_.pending(); }
    /// The message whose answer is on its way.
    const PendingReply& reply() const { return reply_; }
    const std::shared_ptr<ConversationMemory>& memory() const { return memory_; }
    const std::shared_ptr<AIChatClient>& ai_client() const { return ai_; }
    /// The memory's recent turns for the conversation window; empty without memory.
    json_io::Json recent_turns() const;

private:
    void show_growing_words();
    void remember(const ChatRequest& request, const std::string& reply);

    PetShell& shell_;
    ChatStage& stage_;
    ActionSchedule& schedule_;
    const Clock& clock_;
    Random& random_;
    StartTimer start_timer_;
    std::shared_ptr<ConversationMemory> memory_;
    std::shared_ptr<AIChatClient> ai_;
    ShellCapabilities capabilities_;
    PendingReply reply_;
    WorkerLauncher launch_worker_;
    LocalAnswer local_answer_;
    bool ai_disabled_ = false;
    /// The kinds of service failure already told since it last worked.
    std::set<AIFailure> noticed_failures_;
};

} // namespace velquin
