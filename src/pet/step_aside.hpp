#pragma once
// Stepping aside for a fullscreen window (a video, a game, a presentation) on the pet's monitor: the pet and its
// bubble hide while it lasts and come back when it ends. The user can call the pet back for the current episode
// ("回到屏幕内", a panel command that makes it act or speak). Nothing of this is saved, so a crash never leaves
// the pet invisible.

namespace velquin
{

class StepAside
{
public:
    explicit StepAside(bool enabled)
        : enabled_(enabled)
    {
    }

    /// The answer of the fullscreen watch flipped; an ending episode also ends the user's call-back.
    void fullscreen_changed(bool fullscreen)
    {
        fullscreen_ = fullscreen;
        if (!fullscreen) {
            called_back_ = false;
        }
    }
    /// The user wants the pet now: it stays until the current fullscreen episode is over.
    void call_back() { called_back_ = fullscreen_; }
    bool enabled() const { return enabled_; }
    bool hidden() const { return enabled_ && fullscreen_ && !called_back_; }

private:
    bool enabled_;
    bool fullscreen_ = false;
    bool called_back_ = false;
};

} // namespace velquin
