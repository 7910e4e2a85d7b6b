// The command watch wakes the pet for a command file put in place, and never for the pet's own status records
// written into the same folder.

#include "channel/status_record.hpp"
#include "common/atomic_file.hpp"
#include "support/temp_dir.hpp"
#include "ui/command_file_watch.hpp"
#include "ui/qt_app.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;

/// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
template <typename Done> bool run_until(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

void write_status(const fs::path& folder, double at)
{
    RuntimeStatus status;
    status.pid = 1;
    status.updated_at = at;
    status.action = "rest";
    write_runtime_status_file(folder / "pet_status.json", status);
}

TEST(CommandFileWatch, OwnStatusWritesAreNotNewsButACommandRightAfterOneIs)
{
    ui::ensure_application();
    const struct {
        const char* name;
        void (*put_command)(const fs::path& file);
    } arrivals[] = {
        {"renamed into place, as the panel writes it",
            [](const fs::path& file) { atomic_write(file.string(), R"({"action": "wave"})", "pet_command.tmp"); }},
        {"written in place by hand", [](const fs::path& file) { std::ofstream(file) << R"({"action": "wave"})"; }},
    };
    for (const auto& arrival : arrivals) {
        SCOPED_TRACE(arrival.name);
        testing::TempDir dir;
        const fs::path command = dir.path() / "state" / "pet_command.json";
        int seen = 0;
        ui::CommandFileWatch watch(command, [&seen] { ++seen; });
        ASSERT_TRUE(watch.active());
        ASSERT_TRUE(fs::is_directory(command.parent_path())) << "the folder is made for the watch";

        // Enough writes that the reused files and the fresh ones both occur.
        for (int i = 0; i < 4; ++i) {
            write_status(command.parent_path(), 1000.0 + i);
        }
        // Proves an absence: the status writes' folder events have been delivered by the end of this short wait.
        run_until([] { return false; }, 200);
        EXPECT_EQ(seen, 0) << "the pet's own status writes woke it";

        write_status(command.parent_path(), 1010.0);
        arrival.put_command(command);
        EXPECT_TRUE(run_until([&seen] { return seen > 0; }, 5000)) << "a command right after a status write was missed";

        // A command the pet could not remove stays in the folder; later status writes are still no news of it.
        const int told = seen;
        for (int i = 0; i < 3; ++i) {
            write_status(command.parent_path(), 1020.0 + i);
        }
        run_until([] { return false; }, 200); // proves an absence, as above
        EXPECT_EQ(seen, told) << "a command still lying there was announced again by a status write";
    }
}

} // namespace
} // namespace velquin
