/*
 * Wraps the controller's entry points so that each call first passes through checked(), which asks
 * inside_shell_call() whether the controller is in the middle of a call into the shell. If so, the
 * re-entry is counted and reported as a test failure; either way the plain controller's version
 * then runs and its result is returned. The overrides are virtual, so a shell that knows only the
 * base class still lands here.
 */
#pragma once
// A pet controller that fails the test when a shell calls it back from inside one of the controller's own calls
// into the shell (the re-entry the PetShell contract rules out). Test harnesses build this one in place of the
// plain controller, so every test with a shell, fake or real, checks the contract.

#include "pet/pet_controller.hpp"

#include <gtest/gtest.h>
#include <string>

namespace velquin::testing
{

// A controller method is covered only if it has an override here, so a new virtual entry point
// needs one too. Because of the override keyword, a changed signature in the base class stops the
// build instead of silently dropping the check.
class CheckedPet final : public PetController
{
public:
    using PetController::PetController;

    // The qualified PetController:: call inside the lambda is essential here and in the other
    // overrides: an unqualified one would dispatch back to this override and recurse without end.
    WindowLook window_look() const override
    {
        return checked("window_look", [&] { return PetController::window_look(); });
    }
    void start(PetShell& shell) override
    {
        checked("start", [&] { PetController::start(shell); });
    }
    // Pure queries are checked like commands, since asking the controller in the middle of its own
    // shell call is a re-entry too.
    bool quitting() const override
    {
        return checked("quitting", [&] { return PetController::quitting(); });
    }
    void quit() override
    {
        checked("quit", [&] { PetController::quit(); });
    }
    void on_left_press(double x, double y) override
    {
        checked("on_left_press", [&] { PetController::on_left_press(x, y); });
    }
    void on_left_move(double x, double y) override
    {
        checked("on_left_move", [&] { PetController::on_left_move(x, y); });
    }
    void on_left_release() override
    {
        checked("on_left_release", [&] { PetController::on_left_release(); });
    }
    void on_double_click() override
    {
        checked("on_double_click", [&] { PetController::on_double_click(); });
    }
    void place_bubble() override
    {
        checked("place_bubble", [&] { PetController::place_bubble(); });
    }
    void refresh_screen_size() override
    {
        checked("refresh_screen_size", [&] { PetController::refresh_screen_size(); });
    }
    WindowPlacement placement() const override
    {
        return checked("placement", [&] { return PetController::placement(); });
    }
    void fullscreen_in_front(bool fullscreen) override
    {
        checked("fullscreen_in_front", [&] { PetController::fullscreen_in_front(fullscreen); });
    }
    // The lambda refers to the caller's text instead of copying it, which works because checked()
    // runs it before this method returns.
    void entry_submitted(const std::string& text) override
    {
        checked("entry_submitted", [&] { PetController::entry_submitted(text); });
    }
    void entry_cancelled() override
    {
        checked("entry_cancelled", [&] { PetController::entry_cancelled(); });
    }
    void open_chat() override
    {
        checked("open_chat", [&] { PetController::open_chat(); });
    }
    void pat_head() override
    {
        checked("pat_head", [&] { PetController::pat_head(); });
    }
    void play_action(const std::string& name) override
    {
        checked("play_action", [&] { PetController::play_action(name); });
    }
    // The name in quotes is typed by hand and appears in the failure text, so it has to be kept
    // equal to the method's name.
    void play_sequence(const std::string& name) override
    {
        checked("play_sequence", [&] { PetController::play_sequence(name); });
    }
    void quiet_mode() override
    {
        checked("quiet_mode", [&] { PetController::quiet_mode(); });
    }
    void normal_mode() override
    {
        checked("normal_mode", [&] { PetController::normal_mode(); });
    }
    void lively_mode() override
    {
        checked("lively_mode", [&] { PetController::lively_mode(); });
    }
    void stand_still() override
    {
        checked("stand_still", [&] { PetController::stand_still(); });
    }
    void bring_back_to_screen() override
    {
        checked("bring_back_to_screen", [&] { PetController::bring_back_to_screen(); });
    }
    void open_control_panel() override
    {
        checked("open_control_panel", [&] { PetController::open_control_panel(); });
    }
    // Both arguments go on unchanged, and the controller's own answer is returned even when the
    // call was a re-entry.
    bool submit_conversation_text(const std::string& text, const ConversationRequest& request) override
    {
        return checked(
            "submit_conversation_text", [&] { return PetController::submit_conversation_text(text, request); });
    }
    bool stop_reply() override
    {
        return checked("stop_reply", [&] { return PetController::stop_reply(); });
    }
    json_io::Json recent_turns() const override
    {
        return checked("recent_turns", [&] { return PetController::recent_turns(); });
    }
    std::string command_file() const override
    {
        return checked("command_file", [&] { return PetController::command_file(); });
    }
    void command_folder_watched() override
    {
        checked("command_folder_watched", [&] { PetController::command_folder_watched(); });
    }
    void command_file_changed() override
    {
        checked("command_file_changed", [&] { PetController::command_file_changed(); });
    }

    /// How many calls came back from inside a shell call (each one also failed the test).
    mutable int reentries = 0;

private:
    // Const, so that the const queries can use it too; this is why the counter is mutable. The
    // lambda carries its own pointer to the controller, so commands can still change it. The
    // deduced return type covers methods returning void as well as a value.
    template <typename Call> auto checked(const char* name, Call call) const -> decltype(call())
    {
        // Has to be asked before the call runs, while the state still tells where the caller came
        // from.
        if (inside_shell_call()) {
            ++reentries;
            // ADD_FAILURE marks the test as failed without leaving the function, so the call below
            // still runs and the test can go on to show further re-entries.
            ADD_FAILURE() << "the shell called " << name << " back from inside a call of the controller's";
        }
        return call();
    }
};

} // namespace velquin::testing
