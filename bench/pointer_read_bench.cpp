// Whole-process CPU of reading the pointer the way the frame loop does (every 28 ms, the loop's sampling pace):
// asking Qt, which waits for the X server's answer, against the pointer tracker, which collects the answer to the
// question its previous read sent. The figure per read includes the timer's own wake-up, the same for both. Needs an
// X display (`xvfb-run -a build/velquin_bench_pointer_read`); without X11 both ways are Qt's and the figures agree.

#include "ui/pointer_tracker.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

constexpr int kWarmUpReads = 20;
constexpr int kMeasuredReads = 300;
constexpr int kRounds = 3;

long long process_cpu_ns()
{
    long long sum = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        in >> ns;
        sum += ns;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    velquin::ui::PointerTracker tracker;
    std::vector<double> asking;
    std::vector<double> tracking;
    int round = 0;
    int reads = 0;
    long long started = 0;
    long long checksum = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const bool use_tracker = round % 2 == 1;
        const QPoint p = use_tracker ? tracker.position().value_or(QPoint()) : QCursor::pos();
        checksum += p.x() + p.y();
        if (++reads == kWarmUpReads) {
            started = process_cpu_ns();
        } else if (reads == kWarmUpReads + kMeasuredReads) {
            const double us_per_read = static_cast<double>(process_cpu_ns() - started) / kMeasuredReads / 1000.0;
            (use_tracker ? tracking : asking).push_back(us_per_read);
            reads = 0;
            if (++round == 2 * kRounds) {
                QGuiApplication::quit();
            }
        }
    });
    timer.start(28);
    QGuiApplication::exec();
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("CPU per pointer read (process, timer wake included), median of %d rounds of %d reads:\n"
                "  asking Qt and waiting: %.1f us\n  pointer tracker:       %.1f us\n(checksum %lld)\n",
        kRounds,
        kMeasuredReads,
        median(asking),
        median(tracking),
        checksum);
    return 0;
}
