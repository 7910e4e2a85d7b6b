#pragma once
// A pet controller over a tiny figure in a temporary program folder (also the state folder of a development
// run), with a still clock, scripted random values and one of the real window shells on Qt's offscreen platform.
// A scripted renderer lets a test hand the shell exactly the frames it wants.

#include "pet/pet_controller.hpp"
#include "render/figure_fixture.hpp"
#include "render/pet_renderer.hpp"
#include "support/checked_pet.hpp"
#include "support/fake_clock.hpp"
#include "support/scripted_random.hpp"
#include "support/temp_dir.hpp"
#include "ui/desktop_pet.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_desktop_pet.hpp"

#include <QApplication>
#include <memory>
#include <string>

namespace velquin::testing
{

/// Gives the frames the test puts in `next` (the figure pack's own frame until then).
class ScriptedRenderer final : public render::Renderer
{
public:
    explicit ScriptedRenderer(std::unique_ptr<render::Renderer> inner)
        : inner_(std::move(inner))
    {
    }
    render::RendererFrame render(const std::string& action, double t, double delta) override
    {
        ++calls;
        if (next) {
            return {*next, 0, 0};
        }
        return inner_->render(action, t, delta);
    }
    std::optional<render::Image> next;
    int calls = 0;

private:
    std::unique_ptr<render::Renderer> inner_;
};

/// A w x h image filled with `colour`.
inline render::Image filled(int w, int h, render::Rgba colour)
{
    return render::Image(w, h, colour);
}

template <typename Shell> class UiHarness
{
public:
    /// `config`: lines of pet_config.ini's [DEFAULT] section.
    explicit UiHarness(const std::string& config = "", bool force_visible = false, bool start = true)
    {
        ui::ensure_application();
        save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
        if (!config.empty()) {
            program.write("pet_config.ini", "[DEFAULT]\n" + config + "\n");
        }
        renderer = std::make_unique<render::PetRenderer>("tavi", 160, render::RendererFolders{}, program.str());
        auto scripted_renderer = std::make_unique<ScriptedRenderer>(std::move(renderer->impl));
        scripted = scripted_renderer.get();
        renderer->impl = std::move(scripted_renderer);

        Platform platform;
        platform.os = OsKind::Other;
        platform.home = program.str();
        platform.program_folder = program.str();
        platform.getenv = Platform::env_from({});
        ControllerOptions options;
        options.size = 160;
        options.refresh_ms = 16;
        options.start_position = std::make_pair(200, 300);
        options.force_visible = force_visible;
        pet = std::make_unique<CheckedPet>(*renderer, options, StatePaths(platform), clock, random);
        shell = std::make_unique<Shell>(*pet);
        if (start) {
            shell->start();
        }
    }
    ~UiHarness()
    {
        shell.reset();
        pet.reset();
    }

    /// The controller draws `image` next (one tick): the shell shows it and the pet takes its size.
    void draw(const render::Image& image)
    {
        scripted->next = image;
        pet->_tick();
    }

    /// The left button drags the character until its window's corner stands at (`x`, `y`), as a user would.
    void drag_to(double x, double y)
    {
        const double grip_x = pet->place().x() + 20;
        const double grip_y = pet->place().y() + 20;
        pet->on_left_press(grip_x, grip_y);
        pet->on_left_move(grip_x + (x - pet->place().x()), grip_y + (y - pet->place().y()));
        pet->on_left_release();
    }

    std::string position_file() const { return program.child("pet_position.txt"); }

    TempDir program;
    FakeClock clock;
    ScriptedRandom random;
    std::unique_ptr<render::PetRenderer> renderer;
    ScriptedRenderer* scripted = nullptr;
    std::unique_ptr<PetController> pet;
    std::unique_ptr<Shell> shell;
};

using QtHarness = UiHarness<ui::QtDesktopPet>;
using FallbackHarness = UiHarness<ui::DesktopPet>;

} // namespace velquin::testing
