#pragma once
// The conversation window, built the first time the pet opens it: most runs never open it, and a start need not
// wait for its widgets, its fonts and the stored turns it shows, nor keep them in memory.

#include "pet/pet_host.hpp"
#include "pet/pet_shell.hpp"
#include "ui/conversation_window.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velquin::ui
{

class LazyConversationWindow
{
public:
    /// `pet` must outlive this.
    explicit LazyConversationWindow(PetHost& pet);
    ~LazyConversationWindow();
    LazyConversationWindow(const LazyConversationWindow&) = delete;
    LazyConversationWindow& operator=(const LazyConversationWindow&) = delete;

    /// The window, built (hidden, with the last stored turns) on the first call.
    ConversationWindow& window();
    /// The window when it was built, else null.
    ConversationWindow* built() const { return window_.get(); }

    void show_for_pet() { window().show_for_pet(); }
    // A reply or a busy notice answers a request from the window, so there is none before it is built.
    void finish_reply(const std::string& reply, const ConversationRequest& request);
    void show_busy_notice();
    std::optional<ScreenRect> area_on_screen() const;
    void force_close();

private:
    PetHost& pet_;
    std::unique_ptr<ConversationWindow> window_;
};

} // namespace velquin::ui
