#pragma once
// The pet as its window shells and their widgets see it: the one door through which the windows, the menu and the
// conversation window reach the controller. They never touch the controller's state. All calls happen on the
// event-loop thread.

#include "common/json_io.hpp"
#include "pet/pet_shell.hpp"

#include <string>

namespace velquin
{

/// How the pet's windows look: from the configuration at start, and again after the panel saved a new look.
struct WindowLook {
    bool topmost = true;
    /// Window opacity, 0..1.
    double opacity = 1.0;
    /// A visible (non-transparent) window for debugging.
    bool force_visible = false;
    /// The pet steps aside while a fullscreen window is in front on its monitor (the shell watches for one).
    bool step_aside_for_fullscreen = true;
};

/// Where the character stands, in global screen pixels.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int screen_width = 0;
    int screen_height = 0;
    /// The figure height the pet was started with.
    int size = 0;
};

class PetHost
{
public:
    virtual ~PetHost() = default;

    // ---- the run ----------------------------------------------------------------------------------------
    virtual WindowLook window_look() const = 0;
    /// Phase two, once the shell built its windows: places the window, draws and starts the frame loop.
    virtual void start(PetShell& shell) = 0;
    virtual bool quitting() const = 0;
    /// Saves what must be saved and asks the shell to quit (menu, signals).
    virtual void quit() = 0;

    // ---- what the shell reports ---------------------------------------------------------------------------
    /// Left-button input on the pet window, in global screen pixels.
    virtual void on_left_press(double pointer_x, double pointer_y) = 0;
    virtual void on_left_move(double pointer_x, double pointer_y) = 0;
    virtual void on_left_release() = 0;
    virtual void on_double_click() = 0;
    /// The shell's bubble changed on its own (a swapped window shows the text in its own bubble): place it again
    /// beside the character. Never from inside a call of the controller's.
    virtual void place_bubble() = 0;
    /// The window system may know the screen better now (after the first show): read its size again.
    virtual void refresh_screen_size() = 0;
    virtual WindowPlacement placement() const = 0;
    /// Whether a fullscreen window is in front on the pet's monitor, each time the answer flips.
    virtual void fullscreen_in_front(bool fullscreen) = 0;

    // ---- the entry box (shells without a conversation window) ---------------------------------------------
    /// Return in the entry box: the text is handed over; an empty text hides the bubble.
    virtual void entry_submitted(const std::string& text) = 0;
    /// Escape in the entry box.
    virtual void entry_cancelled() = 0;

    // ---- the menu ---------------------------------------------------------------------------------------
    /// The chat input: the conversation window, or else the entry box.
    virtual void open_chat() = 0;
    virtual void pat_head() = 0;
    virtual void play_action(const std::string& name) = 0;
    /// A named sequence, or "random".
    virtual void play_sequence(const std::string& name) = 0;
    virtual void quiet_mode() = 0;
    virtual void normal_mode() = 0;
    /// Lively for the default time, then back to normal.
    virtual void lively_mode() = 0;
    virtual void stand_still() = 0;
    virtual void bring_back_to_screen() = 0;
    virtual void open_control_panel() = 0;
    /// A reminder is showing: the menu offers "稍后提醒（10分钟）" (`snooze_reminder`) and "知道了"
    /// (`acknowledge_reminder`).
    virtual bool reminder_showing() const = 0;
    virtual void snooze_reminder() = 0;
    virtual void acknowledge_reminder() = 0;

    // ---- the conversation window ------------------------------------------------------------------------
    /// A message from the conversation window. False when refused (another answer is pending; the pet has then
    /// already asked the window for its busy notice).
    virtual bool submit_conversation_text(const std::string& text, const ConversationRequest& request) = 0;
    /// Stops the pending answer; false when nothing was pending.
    virtual bool stop_reply() = 0;
    /// A copy of the memory's `recent_turns` list, oldest first; an empty list when memory is off.
    virtual json_io::Json recent_turns() const = 0;

    // ---- the control channel ------------------------------------------------------------------------------
    /// The command file the panel writes; the shell watches its folder.
    virtual std::string command_file() const = 0;
    /// The shell watches the command file's folder and reports its changes from now on, so the pet need not look
    /// for a command on every tick.
    virtual void command_folder_watched() = 0;
    /// Something in the command file's folder changed: the pet looks for a command at once.
    virtual void command_file_changed() = 0;
};

} // namespace velquin
