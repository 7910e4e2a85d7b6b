/*
 * Only window() creates the conversation window; the other calls defined here forward to it once
 * it exists and otherwise do nothing or report no area, so none of them triggers the build.
 */
#include "ui/lazy_conversation_window.hpp"

#include "ui/shell_base.hpp"

namespace velquin::ui
{

LazyConversationWindow::LazyConversationWindow(PetHost& pet)
    : pet_(pet)
{
}

LazyConversationWindow::~LazyConversationWindow() = default;

ConversationWindow& LazyConversationWindow::window()
{
    if (!window_) {
        window_.reset(make_conversation_window(pet_));
        apply_macos_visibility(*window_);
        window_->hide();
    }
    return *window_;
}

void LazyConversationWindow::finish_reply(const std::string& reply, const ConversationRequest& request)
{
    if (window_) {
        window_->finish_reply(reply, request);
    }
}

void LazyConversationWindow::show_busy_notice()
{
    if (window_) {
        window_->show_busy_notice();
    }
}

std::optional<ScreenRect> LazyConversationWindow::area_on_screen() const
{
    return window_ ? window_->area_on_screen() : std::nullopt;
}

void LazyConversationWindow::force_close()
{
    // The object is kept after closing, so a later window() returns this same one instead of
    // building another.
    if (window_) {
        window_->force_close();
    }
}

} // namespace velquin::ui
