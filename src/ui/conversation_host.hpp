#pragma once
// What the conversation window needs from the pet: hand a message over, stop a pending answer, read the stored
// turns once, and know where the character stands. Kept this narrow so the window can be driven by a fake in tests;
// `make_pet_conversation_host` adapts the pet's door (`PetHost`). All calls happen on the event-loop thread.

#include "common/json_io.hpp"
#include "pet/pet_shell.hpp"

#include <memory>
#include <string>

namespace velquin
{
class PetHost;
}

namespace velquin::ui
{

/// The character's window position and width in global screen pixels.
struct PetPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
};

class ConversationHost
{
public:
    virtual ~ConversationHost() = default;

    /// Hands a message to the pet's chat flow as coming from the conversation window. False when the pet refused
    /// it (another answer is pending; the pet has then already asked the window for its busy notice).
    virtual bool submit_user_text(const std::string& text, const ConversationRequest& request) = 0;
    /// Stops the pending answer; false when nothing was pending.
    virtual bool stop_ai_generation() = 0;
    /// A copy of the memory's `recent_turns` list, oldest first; an empty list when memory is off.
    virtual json_io::Json recent_turns() const = 0;
    /// The pet's "always on top" setting.
    virtual bool topmost() const = 0;
    virtual PetPlacement pet_placement() const = 0;
    /// The window showed, moved, changed its size or hid: the pet places its bubble clear of it again. From the
    /// event loop, never inside a call of the pet's.
    virtual void window_moved() { }
};

/// The host backed by the pet, which must outlive it.
std::unique_ptr<ConversationHost> make_pet_conversation_host(PetHost& pet);

} // namespace velquin::ui
