#pragma once
// The renderer facade: picks one renderer by mode and is the only renderer object the rest of the pet holds.

#include "render/renderer.hpp"

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin::render
{

/// Asset folders as given by start-up (absent or empty means the renderer's default folder) and the facts about
/// the user that loading depends on; the render module never reads the environment itself.
struct RendererFolders {
    std::optional<std::string> source_dir;
    std::optional<std::string> tavi_dir;
    std::optional<std::string> model_dir;
    std::optional<std::string> live2d_dir;
    /// The home folder a leading "~" in a folder stands for; empty leaves "~" as it is.
    std::string home;
    /// The `PET_KEEP_SOFT_ALPHA` switch: the layered model keeps soft layer edges instead of hard ones.
    bool keep_soft_alpha = false;
};

/// One renderer built into the program (pet_renderer.cpp).
struct RendererKind;

class PetRenderer
{
public:
    /// Builds the renderer of `mode` (an explicit mode directly, `auto` the first available in the fixed order).
    /// Errors of the chosen renderer's constructor pass unchanged; `auto` with nothing available throws
    /// "找不到可用角色素材：请确认 assets/model_gf 或 source 文件存在". With a `cache_folder`, the pose renderer keeps
    /// its prepared frames there between starts (FrameCache).
    PetRenderer(const std::string& mode,
        int size,
        const RendererFolders& folders,
        const std::string& program_folder,
        const std::string& cache_folder = {});

    /// File checks only, no decoding.
    static bool available(const std::string& mode, const RendererFolders& folders, const std::string& program_folder);

    ~PetRenderer();
    PetRenderer(const PetRenderer&) = delete;
    PetRenderer& operator=(const PetRenderer&) = delete;

    /// A frame from the renderer of the current pixel ratio, marked with that ratio.
    RendererFrame render(const std::string& action, double t, double delta = 0.0);
    /// While the renderer of a newly asked ratio is being prepared, any frame may change (the switch itself).
    std::optional<double> next_change(const std::string& action, double t) const;
    bool follows_pointer() const { return impl->follows_pointer(); }
    void set_pointer_direction(double x, double y);

    /// Frames are drawn for `ratio` device pixels per logical pixel from the next frame on whose renderer is ready.
    /// The renderer at the character's size (`impl`) serves ratio 1 and below; the first request of another ratio
    /// prepares a renderer of round(size × ratio) pixels on a worker thread, and every renderer is kept for later
    /// switches. Until it is ready, and for good if it cannot be built, frames keep the ratio they had.
    void set_pixel_ratio(double ratio);
    /// The ratio of the frames `render` gives now.
    double pixel_ratio() const { return shown_ratio_; }
    /// A renderer for some ratio or for a new size is still being prepared.
    bool preparing() const { return !pending_.empty() || resizing_.has_value(); }
    /// The character is drawn `size` pixels high from the first frame after its renderer of that size is ready,
    /// prepared on a worker thread where the kind allows, so the pet keeps moving meanwhile. Until then, and for
    /// good when it cannot be built, frames keep the size they had. The renderers of other ratios are made again
    /// at the new size as they are asked for.
    void set_size(int size);
    /// The size of the frames `render` gives now.
    int size() const { return size_; }

    std::unique_ptr<Renderer> impl;
    /// The mode of the renderer that was built (`tavi`, `puppet`, ...): after `auto` it tells which one won.
    std::string name;

private:
    /// Builds the renderer of `name` at a given size (set by the constructor).
    using SizedBuild = std::function<std::unique_ptr<Renderer>(int size)>;
    void keep_builder(const RendererKind& kind,
        int size,
        const RendererFolders& folders,
        const std::string& program_folder,
        const std::string& cache_folder);
    Renderer& current();
    const Renderer& current() const;
    void take_finished();
    /// Lays out and keeps the renderer `built` gives for `ratio`; false (and the ratio marked failed) when it throws.
    bool adopt(double ratio, const std::function<std::unique_ptr<Renderer>()>& built);
    void show_ratio(double ratio);
    /// The renderer of the new size is ready: it takes over at ratio 1 and the other ratios start again.
    void take_resized(std::unique_ptr<Renderer> built);
    /// Drops the finished builds nobody waits for any more (a future of std::async would block when dropped early).
    void drop_finished_stale();

    int size_ = 0;
    SizedBuild build_;
    bool off_thread_ = true;
    std::set<double> failed_;
    double asked_ratio_ = 1.0;
    double shown_ratio_ = 1.0;
    std::map<double, std::unique_ptr<Renderer>> scaled_;
    std::map<double, std::future<std::unique_ptr<Renderer>>> pending_;
    std::pair<double, double> pointer_direction_{0.0, 0.0};
    /// The size being prepared and its build.
    struct Resize {
        int size = 0;
        std::future<std::unique_ptr<Renderer>> built;
    };
    std::optional<Resize> resizing_;
    /// Builds for a size no longer wanted, kept until they finish.
    std::vector<std::future<std::unique_ptr<Renderer>>> stale_;
};

/// Renders one frame of `action` at the current wall-clock time and writes it as a PNG file at `output`,
/// creating missing parent folders. Errors pass to the caller.
void render_preview(const std::string& output,
    const std::string& action,
    int size,
    const std::string& mode,
    const RendererFolders& folders,
    const std::string& program_folder,
    double now_seconds);

} // namespace velquin::render
