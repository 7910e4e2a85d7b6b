#include "ui/command_file_watch.hpp"

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace velquin::ui
{

CommandFileWatch::CommandFileWatch(const std::filesystem::path& command_file, std::function<void()> arrived)
    : command_file_(command_file)
    , arrived_(std::move(arrived))
{
    const std::filesystem::path folder = command_file_.parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
#ifdef __linux__
    // A command is put in place by a rename (the panel) or written and closed in place (a hand-made file); the
    // status record's own temporary file and swap show up under other names and are skipped below.
    inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd_ >= 0) {
        if (::inotify_add_watch(inotify_fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR) < 0) {
            ::close(inotify_fd_);
            inotify_fd_ = -1;
        } else {
            notifier_ = std::make_unique<QSocketNotifier>(inotify_fd_, QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read_events(); });
            active_ = true;
            return;
        }
    }
#endif
    folder_watch_ = std::make_unique<QFileSystemWatcher>();
    if (!folder_watch_->addPath(QString::fromStdString(folder.string()))) {
        folder_watch_.reset();
        return;
    }
    QObject::connect(folder_watch_.get(), &QFileSystemWatcher::directoryChanged, [this] {
        std::error_code error;
        if (std::filesystem::exists(command_file_, error)) {
            arrived_();
        }
    });
    active_ = true;
}

CommandFileWatch::~CommandFileWatch()
{
    notifier_.reset();
#ifdef __linux__
    if (inotify_fd_ >= 0) {
        ::close(inotify_fd_);
    }
#endif
}

void CommandFileWatch::read_events()
{
#ifdef __linux__
    const std::string name = command_file_.filename().string();
    bool arrived = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(inotify_fd_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            break; // EAGAIN: all read
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* event_name = buffer + at + sizeof(inotify_event);
            // A lost queue may have held a command; the reader copes with a look that finds nothing.
            if ((event.mask & IN_Q_OVERFLOW) != 0
                || std::string_view(event_name, ::strnlen(event_name, event.len)) == name) {
                arrived = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (arrived) {
        arrived_();
    }
#endif
}

} // namespace velquin::ui
