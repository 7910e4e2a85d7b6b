#pragma once
// The Qt window shell: a frameless, per-pixel translucent tool window showing the character's RGBA frames, the
// painted speech bubble and the context menu, with the controller's ticks kept at a steady pace. Per-pixel
// alpha needs a compositor on X11, so there it runs inside CompositorShell, which swaps it for the plain window
// when the compositor goes away.

#include "render/image.hpp"
#include "ui/chat_bubble.hpp"
#include "ui/lazy_conversation_window.hpp"
#include "ui/pet_label.hpp"
#include "ui/shell_base.hpp"
#include "ui/window_shape.hpp"

#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velquin::ui
{

struct QtWindowOptions {
    /// Without one, the shell that holds this one keeps the conversation window, so that it outlives a change of
    /// window.
    bool conversation_window = true;
    /// The pet window and the bubble bypass the window manager. In a Wayland session XWayland's window manager
    /// (weston's, for one) would place them itself and draw a shadow box under them; unmanaged, they stand where
    /// the pet puts them with nothing around the character.
    bool unmanaged = false;
    /// The run's click-through switch, when the holder shell shares one between its windows.
    ClickThrough* click_through = nullptr;
};

/// The alpha from which a pixel of the Qt window counts as the character and takes clicks.
inline constexpr std::uint8_t kClickAlpha = 24;

class QtDesktopPet final : public ShellBase
{
public:
    /// Builds the windows and the menu for `pet` (constructed, not started), with its window look. Needs a
    /// QApplication (`ensure_application`).
    explicit QtDesktopPet(PetHost& pet, QtWindowOptions options = {});
    ~QtDesktopPet() override;

    /// Phase two: starts the controller (placement, first frame, tick and greeting timers), then shows the
    /// pet window.
    void start();
    /// Shows and raises the pet window (the controller is already started).
    void show_window();
    /// Hides the pet window and the bubble.
    void hide_windows();
    /// Runs the event loop; prints "[退出信息] Qt 主循环已结束" and returns the loop's result.
    int run();

    /// Force-closes the conversation window at quit.
    std::function<void()> close_conversation;

    // PetShell
    std::string window_engine() const override { return "qt"; }
    ShellCapabilities capabilities() const override { return qt_capabilities(); }
    static ShellCapabilities qt_capabilities()
    {
        ShellCapabilities can;
        can.periodic_frame_timer = true;
        can.conversation_window = true;
        can.one_pending_message = true;
        can.saves_position_at_quit = true;
        can.bubble_cut_to_whole_pixels = true;
        return can;
    }
    void show_frame(const render::RendererFrame& frame) override;
    std::optional<std::pair<int, int>> screen_size() override;
    std::optional<ScreenLayout> screens() override { return qt_screen_layout(UsableArea::available); }
    void set_bubble_text(const std::string& text) override;
    void show_bubble() override;
    std::pair<int, int> bubble_size() override;
    void set_bubble_tail(int tail_x, bool below_pet) override { chat_win->set_tail(tail_x, below_pet); }
    int bubble_gap() const override { return 8; }
    void quit() override;
    void set_window_look(double opacity, bool topmost) override;
    void conversation_show_for_pet() override
    {
        if (conversation_win) {
            conversation_win->show_for_pet();
        }
    }
    void conversation_finish_reply(const std::string& reply, const ConversationRequest& request) override
    {
        if (conversation_win) {
            conversation_win->finish_reply(reply, request);
        }
    }
    void conversation_show_busy_notice() override
    {
        if (conversation_win) {
            conversation_win->show_busy_notice();
        }
    }
    std::optional<ScreenRect> conversation_area() override
    {
        return conversation_win ? conversation_win->area_on_screen() : std::nullopt;
    }

    std::unique_ptr<PetLabel> win;
    std::unique_ptr<ChatBubble> chat_win;
    /// Absent when an outer shell keeps the conversation window.
    std::unique_ptr<LazyConversationWindow> conversation_win;
    QPixmap _frame_pixmap;
    /// The last frame shown.
    std::optional<render::Image> _last_frame;
    /// How many frames were converted and set (frames equal to the previous one are not).
    int frames_set = 0;
    /// Where clicks reach the window: the character's pixels of the last frame shown.
    Silhouette input_shape;
    /// How often the input shape was given to the window system (only when it changed).
    int input_shape_updates = 0;

protected:
    void click_through_changed(bool on) override;

private:
    void apply_input();
    double opacity_ = 1.0;
    double input_ratio_ = 1.0;

public:
    const QTimer* _qt_timer() const { return timers_.frame_timer(); }
};

} // namespace velquin::ui
