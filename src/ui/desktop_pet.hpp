#pragma once
// The plain-window shell: used on Linux without a compositor, when forced, for a visible debugging window, and whenever
// the Qt window cannot be built. It needs no compositor: instead of per-pixel alpha the frames are drawn opaque with a
// colour key ("#010203"), and on X11 the key-coloured pixels are cut away with a real window shape. Where the platform
// refuses a shape the character is drawn on black; with force-visible on "#202020".

#include "pet/pet_host.hpp"
#include "render/image.hpp"
#include "ui/fallback_bubble.hpp"
#include "ui/pet_label.hpp"
#include "ui/shell_base.hpp"
#include "ui/window_shape.hpp"

#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquin::ui
{

/// Whether the Qt platform plugin `platform_name` applies a window shape (QWidget::setMask) to top-level
/// windows. Wayland and the bare framebuffer plugins do not; offscreen keeps the mask on the widget.
bool platform_supports_window_shape(const QString& platform_name);

class DesktopPet final : public ShellBase
{
public:
    /// Builds the windows for `pet` (constructed, not started). Needs a QApplication. `click_through`: the run's
    /// switch when the holder shell shares one between its windows.
    explicit DesktopPet(PetHost& pet, ClickThrough* click_through = nullptr);
    ~DesktopPet() override;

    /// Phase two: starts the controller (placement, first tick, greeting timer), then shows and raises the
    /// pet window without taking the keyboard focus.
    void start();
    /// Shows and raises the pet window (the controller is already started) and reads the screen size again.
    void show_window();
    /// Hides the pet window and the bubble.
    void hide_windows();
    /// Runs the event loop; prints "[退出信息] 备用窗口主循环已结束" and returns the loop's result.
    int run();

    void _apply_window_transparency(QWidget& window);

    // PetShell
    std::string window_engine() const override { return "fallback"; }
    ShellCapabilities capabilities() const override { return {}; }
    void show_frame(const render::RendererFrame& frame) override;
    std::optional<std::pair<int, int>> screen_size() override;
    std::optional<ScreenLayout> screens() override { return qt_screen_layout(UsableArea::whole); }
    void set_bubble_text(const std::string& text) override;
    void show_bubble() override;
    std::pair<int, int> bubble_size() override;
    void set_bubble_tail(int tail_x, bool below_pet) override { bubble().set_tail(tail_x, below_pet); }
    int bubble_gap() const override { return 6; }
    void show_entry(const std::string& prompt) override;
    void hide_entry() override;
    void quit() override;
    void set_window_look(double opacity, bool topmost) override;

    /// The bubble window, built on first use: its widgets and fonts are not needed to show the pet, so a start
    /// does not wait for them.
    FallbackBubble& bubble();
    bool bubble_built() const { return chat_win_ != nullptr; }

    bool _force_visible;
    std::string _chroma = "#010203";
    bool _window_transparent;
    std::string _window_bg;
    std::unique_ptr<QWidget> win;
    PetLabel* label = nullptr; // owned by win
    QPixmap photo;
    std::optional<render::Image> _last_frame;
    Silhouette _shape;
    /// The pixel ratio of the frame `_shape` was traced on.
    double _shape_ratio = 1.0;
    /// How often the window shape was recomputed (only when the silhouette changed).
    int shape_updates = 0;
    /// How often a frame had to be keyed and traced (a frame shown a moment ago is taken from `_prepared`).
    int frames_prepared = 0;

protected:
    void click_through_changed(bool on) override;
    QWidget& bubble_window() override { return bubble(); }
    QWidget* existing_bubble() const override { return chat_win_.get(); }

private:
    /// A frame as the window shows it: keyed, traced and turned into a pixmap once.
    struct Prepared {
        /// Which picture it was (an image's generation names its pixels); the pixels themselves are not kept, so
        /// a transition's pictures go as soon as the transition is over.
        std::uint64_t frame = 0;
        QPixmap pixmap;
        QSize size;
        Silhouette shape;
    };
    const Prepared& prepared(const render::Image& frame, double pixel_ratio);
    void mark_bubble_window();
    /// The window moved to a monitor of another pixel ratio: its outline is given again at the new scale.
    void reshape_for_screen();
    /// The look the pet window was built with; the bubble gets the same.
    WindowLook look_;
    std::unique_ptr<FallbackBubble> chat_win_;
    bool bubble_marked_ = false;
    /// The last few frames shown, newest last: a breath, a blink or a short loop shows the same few pictures in
    /// turn, and each is prepared only once.
    std::vector<Prepared> _prepared;
    /// The window that had the focus before the entry box took it.
    std::optional<std::uint32_t> focus_return_;
};

} // namespace velquin::ui
