// Cost of one frame-loop tick of the pet controller when nothing changes on screen (idle `rest` on the built-in
// character), measured without a window: the work the tick itself adds to the idle CPU budget.

#include "common/clock.hpp"
#include "common/random.hpp"
#include "pet/pet_controller.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>

#include "support/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

class SteppedClock final : public velquin::Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 1'700'000'000.0;
};

void BM_IdleTick(benchmark::State& state)
{
    const char* build = std::getenv("VELQUIN_BUILD_DIR");
    const std::string program = build ? build : std::filesystem::current_path().string();
    velquin::testing::TempDir state_folder;
    std::filesystem::create_directory_symlink(program + "/tavi", state_folder.path() / "tavi");
    velquin::render::PetRenderer renderer("tavi", 160, {}, state_folder.str());
    velquin::Platform platform;
    platform.program_folder = state_folder.str();
    platform.home = state_folder.str();
    SteppedClock clock;
    velquin::SystemRandom random;
    velquin::ControllerOptions options;
    velquin::PetController pet(renderer, options, velquin::StatePaths(platform), clock, random);
    velquin::testing::FakeShell shell("fallback");
    pet.start(shell);
    pet._auto_chat_enabled = false;
    pet._hold_action("rest", 1e9);
    pet._next_blink_at = 1e18;
    for (int i = 0; i < 120; ++i) { // let the start-up transition settle
        clock.advance(0.016);
        pet._tick();
    }
    shell.frames.clear();
    for (auto _ : state) {
        clock.advance(0.016);
        pet._tick();
        shell.timers.clear();
        if (shell.frames.size() > 64) {
            shell.frames.clear();
        }
    }
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
