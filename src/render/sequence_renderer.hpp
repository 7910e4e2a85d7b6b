#pragma once
// The sequence frame renderer: plays ready-made frame runs, timed by an animation.json description or at six frames
// per second, each frame centred on its own stage.

#include "common/json_io.hpp"
#include "render/image.hpp"
#include "render/renderer.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velquin::render
{

class SequenceFrameRenderer final : public Renderer
{
public:
    /// For actions without frames of their own, the names tried in order (the action itself first).
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& FALLBACKS();

    /// Loads every frame. `source_dir` absent or empty means `assets/source_optimized` in the program folder when it
    /// holds a PNG file, else `assets/source`. Throws std::runtime_error "未找到可用的角色素材：{folder}" when no frame
    /// loads, the JSON reader's error for a broken animation.json, a type error naming the key for a description
    /// of the wrong shape (checked in full here, so rendering cannot fail later), and the decoder's error for a
    /// frame that cannot be decoded.
    SequenceFrameRenderer(
        int base_height, const std::optional<std::string>& source_dir, const std::string& program_folder);

    /// File checks only: the resolved folder holds a PNG file. The description is not consulted.
    static bool available(const std::optional<std::string>& source_dir, const std::string& program_folder);
    static std::filesystem::path resolve_folder(
        const std::optional<std::string>& source_dir, const std::string& program_folder);

    /// Frames of the action (or its fallback) at `t`. An action whose description entries last zero seconds or
    /// less in total has no timing: it holds its first frame.
    RendererFrame render(const std::string& action, double t, double delta = 0.0) override;
    /// The end of the frame shown at `t` (absent for a single frame or an action without timing).
    std::optional<double> next_change(const std::string& action, double t) const override;
    /// The stages keep their logical margins at `ratio`.
    void scale_layout_from(const Renderer& logical, double ratio) override;

    /// The frame list shown for `action`: its own, the first of its fallback row with frames, else the first
    /// loaded action's.
    const std::vector<Image>& _get_frames(const std::string& action) const;
    /// The index into that list at `t`.
    std::size_t _frame_index(const std::string& action, double t) const;

    int base_height;
    std::filesystem::path source_dir;
    json_io::Json anim_config; // the description's `actions` object; empty without one
    std::vector<std::pair<std::string, std::vector<Image>>> action_frames; // in loading order

private:
    /// The decoded frame, or absent after one console line when the file cannot be decoded: every frame is
    /// optional, and a file several entries name is reported once.
    std::optional<Image> decoded_frame(const std::filesystem::path& path);
    void load_from_description();
    void load_from_file_names();
    const std::vector<Image>* frames_of(const std::string& action) const;
    /// Each frame on its stage; at another pixel ratio than 1 the stages are `logical`'s scaled where it has them.
    void build_stages(double pixel_ratio, const SequenceFrameRenderer* logical = nullptr);

    // Each frame's stage is the same every time it shows, so it is built once; equal frames then come back as the
    // very same image, which the windows recognise without comparing pixels.
    std::vector<std::vector<Image>> stages_;
    std::set<std::string> broken_files_;
};

} // namespace velquin::render
