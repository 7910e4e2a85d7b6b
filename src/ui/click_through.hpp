#pragma once
// The "鼠标穿透" switch of a run: while it is on, every click on the character goes to the window below, and the
// character is drawn fainter so the user sees why it no longer answers. One switch serves the menu, the tray and
// every window the pet shows during the run (a window swapped in for another takes the state over).

#include <functional>
#include <map>

namespace velquin::ui
{

class ClickThrough
{
public:
    using Listener = std::function<void(bool on)>;

    bool on() const { return on_; }
    /// Turns the switch on or off and tells every listener when that changes it.
    void set(bool on);
    /// `listener` hears each change from now on; returns the id to forget it by.
    int listen(Listener listener);
    void forget(int id) { listeners_.erase(id); }

    /// The opacity of a window of `opacity` while the switch is on: faint enough to notice, never invisible.
    static double dimmed(double opacity);

private:
    bool on_ = false;
    int next_id_ = 0;
    std::map<int, Listener> listeners_;
};

} // namespace velquin::ui
