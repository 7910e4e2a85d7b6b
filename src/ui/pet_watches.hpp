#pragma once
// What the pet's shell watches outside its windows: the command folder, so a command from the panel wakes the
// sleeping frame loop at once, and (when the pet steps aside for them) fullscreen windows in front on the pet's
// monitor. Neither polls. Where the folder cannot be watched the pet still finds commands at its once-a-second
// status tick.

#include "ui/command_file_watch.hpp"
#include "ui/fullscreen_watch.hpp"

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

namespace velquin
{
class PetHost;
}

namespace velquin::ui
{

class PetWatches
{
public:
    /// `pet_window` gives the window that shows the pet now (it may change during the run).
    PetWatches(PetHost& pet, std::function<QWidget*()> pet_window);
    /// The pet window moved: after a move to another monitor, look again for a fullscreen window there.
    void pet_moved();

private:
    void watch_command_folder();
    void watch_fullscreen();
    QRect pet_monitor() const;

    PetHost& pet_;
    std::function<QWidget*()> pet_window_;
    std::unique_ptr<CommandFileWatch> command_watch_;
    std::unique_ptr<FullscreenWatch> fullscreen_watch_;
    /// The monitor the fullscreen watch was last asked about.
    QRect watched_monitor_;
};

} // namespace velquin::ui
