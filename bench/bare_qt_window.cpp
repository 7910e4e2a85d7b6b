// The toolkit's floor for whole-process figures: a Qt Widgets program that shows one frameless 100 x 160 window
// and does nothing else. bench/measure_pet.sh runs it next to the pet. With `--tick-ms N` it also wakes every N
// milliseconds and does nothing: the floor of a program that must wake once a second, as the pet does for its
// status file. With `--write-file PATH` as well, each wake also replaces PATH with a record of the status file's
// size, the way the pet replaces its status file (a temporary file in the same folder, then swapped in or renamed):
// the floor of a program that must publish its status once a second. With `--label TEXT` the window shows TEXT in a
// label (Chinese text: the fonts and text shaping a first speech bubble loads), the memory floor of showing text.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The same system calls as the pet's status write, without its record building: a fresh temporary file, swapped
// with the record it replaces (then removed) where the system can, renamed over it otherwise.
void replace_file(const std::string& path, const std::string& tmp, const std::string& bytes)
{
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(tmp.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) {
        fd = ::open(tmp.c_str(), flags, 0666);
    }
    if (fd < 0) {
        return;
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (::close(fd) != 0 || !written) {
        return;
    }
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    struct stat info {
    };
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(tmp.c_str());
        return;
    }
#endif
    ::rename(tmp.c_str(), path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(100, 160);
    const QStringList args = QApplication::arguments();
    const qsizetype label_option = args.indexOf("--label");
    if (label_option >= 0 && label_option + 1 < args.size()) {
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(args[label_option + 1]);
        label->setWordWrap(true);
        layout->addWidget(label);
        window.resize(240, 160);
    }
    window.show();
    QTimer tick;
    const qsizetype option = args.indexOf("--tick-ms");
    if (option >= 0 && option + 1 < args.size()) {
        tick.setTimerType(Qt::PreciseTimer);
        tick.start(args[option + 1].toInt());
    }
    const qsizetype write_option = args.indexOf("--write-file");
    if (write_option >= 0 && write_option + 1 < args.size()) {
        const QFileInfo target(args[write_option + 1]);
        const std::string path = target.filePath().toStdString();
        const std::string tmp = target.dir().filePath(target.completeBaseName() + ".tmp").toStdString();
        QObject::connect(&tick, &QTimer::timeout, [path, tmp] {
            // About as long as the pet's record (365 bytes on the built-in character).
            std::string record = R"({"running": true, "pid": )" + std::to_string(::getpid()) + R"(, "updated_at": )"
                + std::to_string(QDateTime::currentMSecsSinceEpoch() / 1000.0) + ", \"filler\": \"";
            record.append(365 - 2 - record.size(), '.');
            record += "\"}";
            replace_file(path, tmp, record);
        });
    }
    return QApplication::exec();
}
