// The controller's side of the door the window shells use.

#include "chat/conversation_memory.hpp"
#include "pet/pet_controller.hpp"

namespace velquin
{

WindowLook PetController::window_look() const
{
    return {_topmost, _window_alpha, force_visible};
}

void PetController::refresh_screen_size()
{
    if (!shell_) {
        return;
    }
    if (const auto screen = shell_->screen_size()) {
        screen_w = screen->first;
        screen_h = screen->second;
    }
}

WindowPlacement PetController::placement() const
{
    return {static_cast<int>(x), static_cast<int>(y), pet_w, pet_h, screen_w, screen_h, size};
}

json_io::Json PetController::recent_turns() const
{
    json_io::Json turns = json_io::Json::array();
    if (_memory) {
        _memory->with_data([&turns](const json_io::Json& data) {
            const auto found = data.find("recent_turns");
            if (found != data.end() && found->is_array()) {
                turns = *found;
            }
        });
    }
    return turns;
}

} // namespace velquin
