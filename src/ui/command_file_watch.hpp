#pragma once
// Tells the pet at once when a command file arrives in its state folder. The folder also changes with every status
// record the pet publishes there; on Linux the watch reads which name changed, so the pet's own writes never send
// it looking for a command. Elsewhere any change of the folder with the command file present counts.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QSocketNotifier;

namespace velquin::ui
{

class CommandFileWatch
{
public:
    /// Watches the folder of `command_file` (created if missing) and calls `arrived` on the event-loop thread each
    /// time a file of that name is put in place (renamed in, or written and closed).
    CommandFileWatch(const std::filesystem::path& command_file, std::function<void()> arrived);
    ~CommandFileWatch();
    CommandFileWatch(const CommandFileWatch&) = delete;
    CommandFileWatch& operator=(const CommandFileWatch&) = delete;

    /// False where the folder could not be watched: commands are then found only by the pet's own checks.
    bool active() const { return active_; }

private:
    void read_events();

    std::filesystem::path command_file_;
    std::function<void()> arrived_;
    bool active_ = false;
    int inotify_fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QFileSystemWatcher> folder_watch_;
};

} // namespace velquin::ui
