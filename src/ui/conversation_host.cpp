/*
 * Adapts a `PetHost` to the conversation window's interface by plain forwarding; the adapter holds
 * nothing but a reference, so each answer is read from the pet at the moment of the call.
 */
#include "ui/conversation_host.hpp"

#include "pet/pet_host.hpp"

namespace velquin::ui
{

namespace
{

class PetConversationHost final : public ConversationHost
{
public:
    explicit PetConversationHost(PetHost& pet)
        : pet_(pet)
    {
    }

    bool submit_user_text(const std::string& text, const ConversationRequest& request) override
    {
        return pet_.submit_conversation_text(text, request);
    }
    bool stop_ai_generation() override { return pet_.stop_reply(); }
    json_io::Json recent_turns() const override { return pet_.recent_turns(); }
    bool topmost() const override { return pet_.window_look().topmost; }
    PetPlacement pet_placement() const override
    {
        // Only the position and the width cross over, enough to stand a window beside the
        // character.
        const WindowPlacement where = pet_.placement();
        return {where.x, where.y, where.width};
    }
    void window_moved() override { pet_.place_bubble(); }

private:
    PetHost& pet_;
};

} // namespace

std::unique_ptr<ConversationHost> make_pet_conversation_host(PetHost& pet)
{
    return std::make_unique<PetConversationHost>(pet);
}

} // namespace velquin::ui
