#pragma once
// The "记忆：…" line of the panel, kept up to date while the pet changes its memory: the file's stamp is looked at
// every second and the line read again when it changed, a large file on a worker so the window never waits.

#include "panel/panel_snapshot.hpp"
#include "panel/widgets/event_loop_poster.hpp"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

class QTimer;

namespace velquin::panel
{

class MemoryLineWatch : public QObject
{
public:
    using RunWorker = std::function<void(std::function<void()>)>;
    static constexpr int kCheckMs = 1000;

    /// Writes into `line`; `run_worker` runs the reads of large files; deleted with `parent`.
    MemoryLineWatch(QLabel* line, RunWorker run_worker, QObject* parent);

    /// Shows the memory file at `path` (read again now) and follows it from now on.
    void show(const std::string& path);

private:
    void check();
    void read();

    QPointer<QLabel> line_;
    RunWorker run_worker_;
    EventLoopPoster poster_;
    QTimer* timer_ = nullptr;
    std::string path_;
    FileStamp stamp_;
    /// Only the newest read may write the line (an older, slower one may finish after it).
    std::uint64_t reads_ = 0;
};

} // namespace velquin::panel
