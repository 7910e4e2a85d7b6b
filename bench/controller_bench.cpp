// Cost of one frame-loop tick of the pet controller on the built-in character, measured without a window: idle
// (`rest`, nothing changes on screen) and animating (an action change every 20 ticks, so pose switches and
// cross-fades run through the transition layer), at figure heights 160 and 320.

#include "common/clock.hpp"
#include "common/random.hpp"
#include "pet/pet_controller.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace
{

class SteppedClock final : public velquin::Clock
{
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 1'700'000'000.0;
};

void run_ticks(benchmark::State& state, bool animating)
{
    const char* build = std::getenv("VELQUIN_BUILD_DIR");
    const std::string program = build ? build : std::filesystem::current_path().string();
    velquin::testing::TempDir state_folder;
    std::filesystem::create_directory_symlink(program + "/tavi", state_folder.path() / "tavi");
    const int size = static_cast<int>(state.range(0));
    velquin::render::PetRenderer renderer("tavi", size, {}, state_folder.str());
    velquin::Platform platform;
    platform.program_folder = state_folder.str();
    platform.home = state_folder.str();
    SteppedClock clock;
    velquin::SystemRandom random;
    velquin::ControllerOptions options;
    options.size = size;
    velquin::PetController pet(renderer, options, velquin::StatePaths(platform), clock, random);
    velquin::testing::FakeShell shell("fallback");
    pet.start(shell);
    pet.disable_auto_talk();
    pet._hold_action("rest", 1e9);
    pet.blink().postpone_until(1e18);
    for (int i = 0; i < 120; ++i) { // let the start-up transition settle
        clock.advance(0.016);
        pet._tick();
    }
    shell.frames.clear();
    static const char* const cycle[] = {"wave", "look", "nod", "rest", "happy", "breathe", "walk", "talk"};
    std::size_t tick = 0;
    for (auto _ : state) {
        if (animating && ++tick % 20 == 0) {
            pet._hold_action(cycle[(tick / 20) % 8], 1e9);
        }
        clock.advance(0.016);
        pet._tick();
        shell.timers.clear();
        if (shell.frames.size() > 64) {
            shell.frames.clear();
        }
    }
}
void BM_IdleTick(benchmark::State& state)
{
    run_ticks(state, false);
}
void BM_AnimatingTick(benchmark::State& state)
{
    run_ticks(state, true);
}
BENCHMARK(BM_IdleTick)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatingTick)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

} // namespace
