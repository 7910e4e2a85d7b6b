#pragma once
// The shells' watch of the desktop's windows for the character's ground: the platform's source, made the first
// time the pet asks (a pet with the free-roam switch off never opens one), with every top-level window of this
// application counted as the pet's own.

#include "pet/desktop_windows.hpp"

#include <memory>

namespace velquin::ui
{

class DesktopWindowWatch
{
public:
    DesktopWindowWatch();
    ~DesktopWindowWatch();
    DesktopWindowWatch(const DesktopWindowWatch&) = delete;
    DesktopWindowWatch& operator=(const DesktopWindowWatch&) = delete;

    /// Reports to `changed` from the event loop, as DesktopWindowSource::watch does.
    void start(DesktopWindowSource::Callback changed);
    void stop();

private:
    std::unique_ptr<DesktopWindowSource> source_;
};

} // namespace velquin::ui
