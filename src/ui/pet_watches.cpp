/*
 * Connects two watches to the pet host: one reports changes to the command file, the other
 * fullscreen windows on the pet's monitor. The second is created only if the window look asks for
 * it at construction, so later code must allow for its absence.
 */
#include "ui/pet_watches.hpp"

#include "pet/pet_host.hpp"
#include "ui/shell_timers.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <filesystem>

namespace velquin::ui
{

PetWatches::PetWatches(PetHost& pet, std::function<QWidget*()> pet_window)
    : pet_(pet)
    , pet_window_(std::move(pet_window))
{
    watch_command_folder();
    if (pet_.window_look().step_aside_for_fullscreen) {
        watch_fullscreen();
    }
}

void PetWatches::watch_command_folder()
{
    PetHost* pet = &pet_;
    command_watch_ = std::make_unique<CommandFileWatch>(std::filesystem::path(pet_.command_file()),
        [pet] { run_guarded("命令文件", [pet] { pet->command_file_changed(); }); });
    // The host is told only when the watch works; a failed one is dropped.
    if (command_watch_->active()) {
        pet_.command_folder_watched();
    } else {
        command_watch_.reset();
    }
}

QRect PetWatches::pet_monitor() const
{
    const QWidget* window = pet_window_();
    // Uses the window's centre, so a pet straddling two monitors belongs to the one holding its
    // middle. An empty rectangle means no window or no screen there.
    const QScreen* screen = window ? QGuiApplication::screenAt(window->geometry().center()) : nullptr;
    return screen ? screen->geometry() : QRect();
}

void PetWatches::watch_fullscreen()
{
    PetHost* pet = &pet_;
    fullscreen_watch_ = std::make_unique<FullscreenWatch>(
        [this] {
            // Remembered so that pet_moved can skip moves within the same monitor.
            watched_monitor_ = pet_monitor();
            return watched_monitor_;
        },
        [pet](
            bool fullscreen) { run_guarded("全屏检测", [pet, fullscreen] { pet->fullscreen_in_front(fullscreen); }); });
    if (fullscreen_watch_->active()) {
        pet_.fullscreen_in_front(true);
    }
}

void PetWatches::pet_moved()
{
    if (fullscreen_watch_ && pet_monitor() != watched_monitor_) {
        fullscreen_watch_->reevaluate();
    }
}

} // namespace velquin::ui
