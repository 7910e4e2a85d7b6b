#include "ui/conversation_host.hpp"

#include "chat/conversation_memory.hpp"
#include "pet/pet_controller.hpp"

namespace velquin::ui
{

namespace
{

class PetConversationHost final : public ConversationHost
{
public:
    explicit PetConversationHost(PetController& pet)
        : pet_(pet)
    {
    }

    bool submit_user_text(const std::string& text, const ConversationRequest& request) override
    {
        return pet_._submit_user_text(text, /*from_conversation=*/true, request);
    }

    bool stop_ai_generation() override { return pet_._stop_ai_generation(); }

    json_io::Json recent_turns() const override
    {
        json_io::Json turns = json_io::Json::array();
        if (const auto& memory = pet_.memory()) {
            memory->with_data([&turns](const json_io::Json& data) {
                const auto found = data.find("recent_turns");
                if (found != data.end() && found->is_array()) {
                    turns = *found;
                }
            });
        }
        return turns;
    }

    bool topmost() const override { return pet_._topmost; }

    PetPlacement pet_placement() const override
    {
        return {static_cast<int>(pet_.x), static_cast<int>(pet_.y), pet_.pet_w};
    }

private:
    PetController& pet_;
};

} // namespace

std::unique_ptr<ConversationHost> make_pet_conversation_host(PetController& pet)
{
    return std::make_unique<PetConversationHost>(pet);
}

} // namespace velquin::ui
