/*
 * Shows the summary of a memory file in a label and repeats the read when a timer finds the file's
 * stamp changed; quick files are read in place, slow ones by the worker, which posts its text
 * back.
 */
#include "panel/widgets/memory_line_watch.hpp"

#include "panel/status_text.hpp"

#include <QTimer>

namespace velquin::panel
{

MemoryLineWatch::MemoryLineWatch(QLabel* line, RunWorker run_worker, QObject* parent)
    : QObject(parent)
    , line_(line)
    , run_worker_(std::move(run_worker))
    , poster_(this)
{
    timer_ = new QTimer(this);
    timer_->setInterval(kCheckMs);
    connect(timer_, &QTimer::timeout, this, [this] { check(); });
    timer_->start();
}

void MemoryLineWatch::show(const std::string& path)
{
    path_ = path;
    read();
}

void MemoryLineWatch::check()
{
    if (!path_.empty() && file_stamp(path_) != stamp_) {
        read();
    }
}

void MemoryLineWatch::read()
{
    // Taken before reading: a change made while the file is read is seen by the next check.
    stamp_ = file_stamp(path_);
    // Counted for direct reads too: if read 1 is still on the worker when read 2 writes the label,
    // its late text no longer matches reads_ and is dropped.
    const std::uint64_t read_number = ++reads_;
    if (!slow_to_read(path_)) {
        if (line_) {
            line_->setText(QString::fromStdString(memory_summary(path_)));
        }
        return;
    }
    const auto post = poster_.handle();
    run_worker_([this, post, path = path_, read_number] {
        const QString text = QString::fromStdString(memory_summary(path));
        post.post([this, text, read_number] {
            if (read_number == reads_ && line_) {
                line_->setText(text);
            }
        });
    });
}

} // namespace velquin::panel
