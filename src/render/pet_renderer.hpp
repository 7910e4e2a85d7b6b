#pragma once
// The renderer facade: picks one renderer by mode and is the only renderer object the rest of the pet holds.

#include "render/renderer.hpp"

#include <memory>
#include <optional>
#include <string>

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

    RendererFrame render(const std::string& action, double t, double delta = 0.0)
    {
        return impl->render(action, t, delta);
    }
    std::optional<double> next_change(const std::string& action, double t) const
    {
        return impl->next_change(action, t);
    }
    bool follows_pointer() const { return impl->follows_pointer(); }
    void set_pointer_direction(double x, double y)
    {
        if (impl->follows_pointer()) {
            impl->set_pointer_direction(x, y);
        }
    }

    std::unique_ptr<Renderer> impl;
    /// The mode of the renderer that was built (`tavi`, `puppet`, ...): after `auto` it tells which one won.
    std::string name;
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
