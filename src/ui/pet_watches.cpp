/*
 * Connects two outside events to the pet host: changes in the command file's folder and, if the
 * window look asks for it, fullscreen windows on the pet's monitor. Both watches are set up in the
 * constructor and report through run_guarded afterwards.
 */
#include "ui/pet_watches.hpp"

#include "pet/pet_host.hpp"
#include "ui/shell_timers.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <system_error>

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
    const std::filesystem::path command_file = std::filesystem::path(pet_.command_file());
    const std::filesystem::path folder = command_file.parent_path();
    std::error_code ignored;
    // The watcher cannot add a folder that does not exist. A failure here is ignored because
    // addPath below then decides.
    std::filesystem::create_directories(folder, ignored);
    command_watch_ = std::make_unique<QFileSystemWatcher>();
    if (!command_watch_->addPath(QString::fromStdString(folder.string()))) {
        command_watch_.reset();
        return;
    }
    pet_.command_folder_watched();
    PetHost* pet = &pet_;
    // The folder also changes with every status write; only a command file present is news.
    QObject::connect(command_watch_.get(), &QFileSystemWatcher::directoryChanged, [pet, command_file] {
        std::error_code error;
        if (std::filesystem::exists(command_file, error)) {
            run_guarded("命令文件", [pet] { pet->command_file_changed(); });
        }
    });
}

QRect PetWatches::pet_monitor() const
{
    const QWidget* window = pet_window_();
    // The window's centre picks the monitor: 200 pixels wide at x=1830, it counts as on a screen
    // starting at x=1920. With no window or screen there, the result is a null rectangle.
    const QScreen* screen = window ? QGuiApplication::screenAt(window->geometry().center()) : nullptr;
    return screen ? screen->geometry() : QRect();
}

void PetWatches::watch_fullscreen()
{
    PetHost* pet = &pet_;
    fullscreen_watch_ = std::make_unique<FullscreenWatch>(
        [this] {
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
