#include "ui/desktop_window_watch.hpp"

#include "ui/desktop_window_source.hpp"

#include <QApplication>
#include <QWidget>

namespace velquin::ui
{

DesktopWindowWatch::DesktopWindowWatch() = default;
DesktopWindowWatch::~DesktopWindowWatch() = default;

void DesktopWindowWatch::start(DesktopWindowSource::Callback changed)
{
    if (!source_) {
        source_ = make_desktop_window_source();
    }
    // The bubble, the conversation window and a plain window that took over are all this application's.
    source_->watch(std::move(changed), [](std::uint64_t id) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->internalWinId() != 0 && static_cast<std::uint64_t>(widget->internalWinId()) == id) {
                return true;
            }
        }
        return false;
    });
}

void DesktopWindowWatch::stop()
{
    if (source_) {
        source_->stop();
    }
}

} // namespace velquin::ui
