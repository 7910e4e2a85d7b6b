#pragma once
// The puppet mesh renderer: bends one idle picture through a 6 x 12 mesh every frame so the head sways, tilts and
// follows the pointer, the chest breathes and the upper body bobs, and paints eyelids and a talking mouth on top.

#include "render/image.hpp"
#include "render/renderer.hpp"
#include "render/resample.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquin::render
{

/// The per-frame motion of the puppet: breath (-1..1), head displacement in pixels (right, down), head tilt in
/// radians, upper-body bob in pixels (down).
struct PuppetMotion {
    double breath = 0.0;
    double head_x = 0.0;
    double head_y = 0.0;
    double tilt = 0.0;
    double bob = 0.0;
};

class PuppetMeshRenderer final : public Renderer
{
public:
    /// Loads `poses/idle.png` of `tavi_dir` (absent or empty: `tavi` in the program folder). Throws
    /// std::runtime_error "网格人物缺少 tavi/poses/idle.png" when it is missing, and the decoder's error when it
    /// cannot be decoded.
    PuppetMeshRenderer(int base_height, const std::optional<std::string>& tavi_dir, const std::string& program_folder);

    /// File check only: `poses/idle.png` is a regular file.
    static bool available(const std::optional<std::string>& tavi_dir, const std::string& program_folder);

    bool follows_pointer() const override { return true; }
    /// Stores the pointer target, each component clamped to [-1, 1].
    void set_pointer_direction(double x, double y) override;
    RendererFrame render(const std::string& action, double t, double delta = 0.0) override;
    /// The slow sub-pixel motion (breathing, the head's drift, the gaze) is drawn at the rate it looks smooth at,
    /// not at every frame: `_motion_rate` pictures a second; blinks and talking mouths at every frame.
    std::optional<double> next_change(const std::string& action, double t) const override;
    /// Pictures a second of `action`'s motion; 0 for every frame.
    static double _motion_rate(const std::string& action);
    /// The stage keeps its logical margins at `ratio`.
    void scale_layout_from(const Renderer& logical, double ratio) override;

    /// Pointer smoothing for `dt` seconds: the gaze follows with a time constant of 1/7.2 s.
    void _update_dynamics(double dt);
    PuppetMotion _motion_parameters(const std::string& action, double t) const;
    /// The point of `base` sampled for the output point (x, y).
    std::pair<double, double> _mapped_point(double x, double y, const PuppetMotion& motion) const;
    std::vector<MeshCell> _mesh(const PuppetMotion& motion) const;
    /// The eyelid strength of `blink` at `t` seconds into the blink.
    static double _blink_amount(double t);
    /// The mouth opening of talking at `t`.
    static double _talk_amount(double t);
    static double _smoothstep(double start, double end, double v);

    std::filesystem::path root;
    Box _source_bbox;
    Image base;
    int stage_w = 0;
    int stage_h = 0;
    static constexpr int _grid_columns = 6;
    static constexpr int _grid_rows = 12;
    double _pointer_target_x = 0.0;
    double _pointer_target_y = 0.0;
    double _pointer_x = 0.0;
    double _pointer_y = 0.0;

    /// Eyelids for `blink` and `sleep`, the mouth for `talk` and `typing`, nothing otherwise.
    Image _apply_expression(const Image& warped, const std::string& action, double t) const;
    Image _draw_blink(const Image& image, double amount) const;
    /// No change below an opening of 0.08.
    Image _draw_talk_mouth(const Image& image, double amount) const;

private:
    /// True when every pixel of `base` a cell's bicubic samples could read is transparent: such a cell warps to
    /// transparent pixels, which the empty output already holds.
    bool _cell_reads_nothing(const MeshCell& cell) const;

    Image base_premultiplied_; // the warp samples premultiplied colour; converting once saves it every frame
    std::vector<int> opaque_counts_; // summed-area table of non-transparent pixels of `base`, (W + 1) x (H + 1)
    std::vector<MeshCell> last_cells_; // the last mesh warped, and its straight-alpha result
    Image last_warped_;
    /// The moment of the motion last drawn, and that picture: given again within the moment, so the windows skip
    /// it.
    struct Drawn {
        std::string action;
        double moment = -1.0;
        RendererFrame frame;
    };
    std::optional<Drawn> last_drawn_;
    Image eyelids_; // the eyelid overlay at four times the size, cropped to where it is drawn
    Box eyelid_box_; // that crop's place in the whole overlay
};

} // namespace velquin::render
