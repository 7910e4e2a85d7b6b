#pragma once
// What the pet controller needs from a window toolkit. The two window shells (the Qt window and the plain
// fallback window) implement it; tests use a fake that records every call. All calls happen on the event-loop
// thread.
//
// The controller decides and the shell shows: a shell reports sizes when asked (`bubble_size`, `screens`) and shows
// what it is told, and every placing (`move_window`, `set_bubble_tail`, `move_bubble`) is the controller's. No call
// of this interface calls back into the controller (`PetHost`) before it returns; a shell reports its own news
// (input, monitors, a swapped window) from the event loop, between the controller's calls.

#include "pet/desktop_windows.hpp"
#include "pet/screen_layout.hpp"
#include "render/renderer.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velquin
{

/// The conversation window's request map (mode "send" with `user_message_id`, or "regenerate" with
/// `target_message_id`); empty when a message did not come from that window.
using ConversationRequest = std::map<std::string, std::string>;

/// Set (to "1") in the request handed to `conversation_finish_reply` while the reply is still being written: the
/// text is the reply so far, and the final one follows.
inline constexpr std::string_view PARTIAL_REPLY_KEY = "partial";

/// What a shell can do and the few habits that come with it. The controller branches on these, never on which
/// shell it runs in, so a new shell states its capabilities and needs no change in the core.
struct ShellCapabilities {
    /// Frames keep a steady pace: the next tick is planned from the moment the previous one began (a periodic
    /// timer's habit); without it, from the moment it ended, so a slow tick delays the next one instead of piling up.
    bool periodic_frame_timer = false;
    /// Chat input opens a conversation window (which gets the replies, the busy notice and regenerate requests);
    /// without it, the entry box under the bubble.
    bool conversation_window = false;
    /// A second message is refused while an answer is pending (the window keeps one answer per message); without
    /// it the new message replaces the pending one.
    bool one_pending_message = false;
    /// The window position is saved when the pet quits, not only after a drag.
    bool saves_position_at_quit = false;
    /// The bubble's corner is cut to whole pixels before it is kept on the screen (the toolkit places widgets at
    /// whole pixels and the bubble must not jitter against the character); otherwise it is rounded at the end.
    bool bubble_cut_to_whole_pixels = false;
};

/// The size a frame of `width` x `height` device pixels takes on screen at `pixel_ratio`, in logical pixels (a
/// frame drawn for a 2x monitor takes the same room as one drawn for a 1x monitor).
inline std::pair<int, int> frame_logical_size(int width, int height, double pixel_ratio)
{
    const double ratio = pixel_ratio > 0.0 ? pixel_ratio : 1.0;
    return {static_cast<int>(std::lround(width / ratio)), static_cast<int>(std::lround(height / ratio))};
}

class PetShell
{
public:
    using TimerId = std::uint64_t;

    virtual ~PetShell() = default;

    /// "qt" or "fallback": the name reported in the status file; behaviour follows `capabilities`.
    virtual std::string window_engine() const = 0;
    /// What this shell can do; constant for the shell's life.
    virtual ShellCapabilities capabilities() const = 0;

    /// Shows one frame; the window takes its logical size (`frame_logical_size`). The shell skips frames whose image
    /// is the one already shown.
    virtual void show_frame(const render::RendererFrame& frame) = 0;
    /// The pet window's size in logical pixels since the last frame shown, or absent before any (the controller
    /// asks after each frame: the footprint the bubble and the screen edges use).
    virtual std::optional<std::pair<int, int>> window_size() const = 0;
    /// Moves the pet window's top-left corner to global screen pixels.
    virtual void move_window(int x, int y) = 0;
    /// The screen size used for placement (Qt: the primary screen's available area; fallback: the whole
    /// screen), or absent when it cannot be read.
    virtual std::optional<std::pair<int, int>> screen_size() = 0;
    /// Every monitor, in global pixels, or absent when none can be read. A shell that knows only one screen keeps
    /// this default: one primary monitor of `screen_size()` at (0, 0).
    virtual std::optional<ScreenLayout> screens()
    {
        if (const auto size = screen_size()) {
            return ScreenLayout::single(size->first, size->second);
        }
        return std::nullopt;
    }
    /// Calls `changed` after monitors were added, removed, moved or resized (once for a burst of such news, from
    /// the event loop; read `screens()` again then). A later call replaces the callback. Shells that hear of no
    /// such change keep the default, which never calls.
    virtual void watch_screens(std::function<void()> /*changed*/) { }
    /// The global pointer position, or absent when it cannot be read.
    virtual std::optional<std::pair<double, double>> pointer_position() = 0;
    /// Reports the desktop's windows (bottom first, the pet's own marked `own`) to `changed` from the event loop:
    /// the whole list soon after this call, then after each change, as a DesktopWindowSource does. A later call
    /// replaces the callback. Shells that cannot see the desktop keep the default, which never reports.
    virtual void watch_desktop_windows(std::function<void(const DesktopWindowList&)> /*changed*/) { }
    /// Ends those reports (none come after this returns).
    virtual void stop_desktop_windows() { }

    /// Sets the bubble text and lets the bubble take its size; nothing new shows yet, so the controller can place
    /// the bubble (after asking `bubble_size`) before it appears.
    virtual void set_bubble_text(const std::string& text) = 0;
    /// Shows and raises the bubble where it was last moved.
    virtual void show_bubble() = 0;
    virtual void hide_bubble() = 0;
    /// Hides the pet window and its bubble while the pet steps aside for a fullscreen window, or shows the pet
    /// window again (the controller shows the bubble again itself).
    virtual void set_stepped_aside(bool /*hidden*/) { }
    /// The user called the pet back ("回到屏幕内", a second start): a window the user hid from the tray shows
    /// again. Shells without such a switch keep the default.
    virtual void come_forward() { }
    /// The bubble's current size after its layout settled.
    virtual std::pair<int, int> bubble_size() = 0;
    virtual void move_bubble(int x, int y) = 0;
    /// Points the bubble's tail at the character: `tail_x` pixels from the bubble's left edge, downward from a
    /// bubble above the character or upward (`below_pet`) from one placed under it. Called before `move_bubble`.
    virtual void set_bubble_tail(int tail_x, bool below_pet) = 0;
    /// The gap between the bubble and the pet window: 8 px in the Qt window, 6 px in the fallback window.
    virtual int bubble_gap() const = 0;

    /// Shells without a conversation window: the entry box under the bubble text (shown with the prompt text,
    /// focused, cleared).
    virtual void show_entry(const std::string& /*prompt*/) { }
    virtual void hide_entry() { }

    /// Shells with a conversation window.
    virtual void conversation_show_for_pet() { }
    /// The reply to a request from the window; with `PARTIAL_REPLY_KEY` in the request, the reply so far (the row
    /// grows in place, the window stays busy).
    virtual void conversation_finish_reply(const std::string& /*reply*/, const ConversationRequest& /*request*/) { }
    virtual void conversation_show_busy_notice() { }
    /// Where the conversation window stands while it shows (global pixels, its frame included), so the bubble
    /// keeps clear of it; absent while it is hidden and in shells without one.
    virtual std::optional<ScreenRect> conversation_area() { return std::nullopt; }

    /// A one-shot timer on the event loop. Cancelling an unknown or fired timer does nothing.
    virtual TimerId start_timer(int milliseconds, std::function<void()> callback) = 0;
    virtual void cancel_timer(TimerId id) = 0;
    /// The frame timer: one-shot, armed by the controller after each tick for the moment its picture or state can
    /// next change by itself (one frame while something moves, up to a second while it stands still).
    virtual void set_frame_tick(std::function<void()> tick) = 0;
    /// (Re)arms the frame timer to fire after `milliseconds` (0: as soon as the event loop is free), replacing an
    /// earlier arming; does nothing once the shell has quit.
    virtual void arm_frame_timer(int milliseconds) = 0;
    /// Closes the pet's windows and ends the event loop.
    virtual void quit() = 0;

    /// The saved look changed during the run: the pet window and its bubble take `opacity` (0..1) and stay above
    /// other windows when `topmost`, without being made again. Shells that cannot change it keep this default.
    virtual void set_window_look(double /*opacity*/, bool /*topmost*/) { }
    /// Turns the run's "鼠标穿透" switch (the menu's and the tray's) from a command. Shells without the switch keep
    /// this default.
    virtual void set_click_through(bool /*on*/) { }
};

} // namespace velquin
