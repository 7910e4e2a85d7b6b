#pragma once
// A pet controller wired to fakes: a real tavi renderer over a tiny hand-drawn figure, a temporary program folder
// (which is also the state folder of a development run), a clock that stands still, scripted random values and a
// window shell that records everything. Tests reach the controller and its parts directly.

#include "pet/development_platform.hpp"
#include "pet/pet_controller.hpp"
#include "render/figure_fixture.hpp"
#include "render/pet_renderer.hpp"
#include "support/checked_pet.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_shell.hpp"
#include "support/scripted_random.hpp"
#include "support/temp_dir.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin::testing
{

/// Passes frames through to the real renderer and records every gaze the controller sets, so the gaze is
/// visible even though the tavi renderer itself ignores the pointer.
class GazeRecorder final : public render::Renderer
{
public:
    explicit GazeRecorder(std::unique_ptr<render::Renderer> inner)
        : inner_(std::move(inner))
    {
    }
    render::RendererFrame render(const std::string& action, double t, double delta) override
    {
        return inner_->render(action, t, delta);
    }
    bool follows_pointer() const override { return true; }
    void set_pointer_direction(double x, double y) override { directions.emplace_back(x, y); }

    std::vector<std::pair<double, double>> directions;

private:
    std::unique_ptr<render::Renderer> inner_;
};

struct HarnessOptions {
    int size = 160;
    std::string engine = "qt";
    /// Lines of the [DEFAULT] section of pet_config.ini; no file when empty.
    std::string config;
    /// Content of pet_position.txt; no file when absent.
    std::optional<std::string> saved_position;
    std::optional<std::pair<int, int>> start_position;
    std::pair<int, int> screen{1280, 800};
    /// Several monitors (the shell then reports these instead of one screen of `screen`).
    std::optional<ScreenLayout> monitors;
    /// Runs `start` on the shell (places the window, draws the first frame); off to test construction alone.
    bool start = true;
    /// Chat workers are kept in `PetHarness::jobs` and run only when the test calls them.
    bool capture_workers = false;
    /// Records the gaze (the renderer then counts as following the pointer); off keeps the plain tavi renderer.
    bool record_gaze = true;
    /// The speech engine the pet is given before it starts; none when absent (no voice at all).
    Voice* voice = nullptr;
    /// Extra pose pictures under tavi/poses, by file name (`look_1.png`, ...).
    std::vector<std::pair<std::string, Figure>> poses;

    // Copies with one choice changed, for one-line set-ups.
    HarnessOptions with_config(std::string lines) const
    {
        return changed([&](auto& o) { o.config = lines; });
    }
    HarnessOptions with_saved_position(std::string text) const
    {
        return changed([&](auto& o) { o.saved_position = text; });
    }
    HarnessOptions started_at(int x, int y) const
    {
        return changed([&](auto& o) { o.start_position = std::pair{x, y}; });
    }
    HarnessOptions on_screen(int w, int h) const
    {
        return changed([&](auto& o) { o.screen = {w, h}; });
    }

private:
    template <typename Change> HarnessOptions changed(Change change) const
    {
        HarnessOptions copy = *this;
        change(copy);
        return copy;
    }
};

class PetHarness
{
public:
    explicit PetHarness(const HarnessOptions& options = {})
    {
        save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
        if (!options.config.empty()) {
            program.write("pet_config.ini", "[DEFAULT]\n" + options.config + "\n");
        }
        if (options.saved_position) {
            program.write("pet_position.txt", *options.saved_position);
        }
        for (const auto& [file, figure] : options.poses) {
            save_figure(program.path() / "tavi" / "poses" / file, figure);
        }
        renderer =
            std::make_unique<render::PetRenderer>("tavi", options.size, render::RendererFolders{}, program.str());
        if (options.record_gaze) {
            auto recorder = std::make_unique<GazeRecorder>(std::move(renderer->impl));
            gaze = recorder.get();
            renderer->impl = std::move(recorder);
        }

        shell = std::make_unique<FakeShell>(options.engine);
        shell->screen = options.screen;
        shell->monitors = options.monitors;
        shell->clock = &clock;

        const Platform platform = development_platform(program);

        ControllerOptions controller_options;
        controller_options.size = options.size;
        controller_options.start_position = options.start_position;
        pet = std::make_unique<CheckedPet>(*renderer, controller_options, StatePaths(platform), clock, random);
        if (options.capture_workers) {
            pet->set_worker_launcher([this](std::function<void()> job) { jobs.push_back(std::move(job)); });
        }
        if (options.voice) {
            pet->set_voice(*options.voice);
        }
        if (options.start) {
            pet->start(*shell);
        }
    }

    /// Pushes the next blink far away, so ticks draw no blink randomness between the values a test scripts.
    void without_blinks() { pet->blink().postpone_until(clock.now() + 1e9); }

    /// Moves the clock on and runs one frame-loop tick.
    void tick_after(double seconds)
    {
        clock.advance(seconds);
        pet->_tick();
    }

    /// Runs ticks `step` seconds apart until `seconds` have passed.
    void run_for(double seconds, double step = 0.05)
    {
        for (double passed = 0.0; passed < seconds - 1e-9; passed += step) {
            tick_after(step);
        }
    }

    /// Like `run_for`, but the shell's timers (bubble hides, the quick reply, the greeting) fire when due.
    void run_with_timers(double seconds, double step = 0.05)
    {
        for (double passed = 0.0; passed < seconds - 1e-9; passed += step) {
            clock.advance(step);
            shell->fire_due_timers();
            pet->_tick();
        }
    }

    /// Writes `body` as the panel's command file and runs the tick that takes it.
    void send_command(const std::string& body)
    {
        program.write("pet_command.json", body);
        tick_after(0.02);
    }

    std::string position_file() const { return program.child("pet_position.txt"); }

    /// The last window position the shell was asked for.
    std::pair<int, int> window() const { return shell->moves.empty() ? std::pair{-1, -1} : shell->moves.back(); }

    TempDir program;
    FakeClock clock;
    ScriptedRandom random;
    std::unique_ptr<FakeShell> shell;
    std::unique_ptr<render::PetRenderer> renderer;
    GazeRecorder* gaze = nullptr;
    std::unique_ptr<PetController> pet;
    std::vector<std::function<void()>> jobs;
};

} // namespace velquin::testing
