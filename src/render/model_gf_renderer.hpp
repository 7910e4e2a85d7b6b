#pragma once
// The layered model renderer: builds the character from separately drawn body-part layers on one common canvas,
// cross-blending two drawings of a part with smooth periodic weights, or sways two whole-figure pictures when the
// layer set is incomplete. The only renderer that reports non-zero offsets.

#include "render/image.hpp"
#include "render/renderer.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin::render
{

class ModelGFRenderer final : public Renderer
{
public:
    static const std::vector<std::string>& LAYER_FILES();

    /// A layer cut to the box of its non-zero pixels, with that box's place on the common canvas; the rest of the
    /// canvas is (0, 0, 0, 0). Blending and pasting only these boxes gives the very pixels of working on the whole
    /// canvas, at a fraction of the cost (most layers cover a small part of it).
    struct Piece {
        Image pixels;
        int x = 0;
        int y = 0;
    };

    /// Loads the layers, or the fallback pictures. `model_dir` absent or empty means `assets/model_gf_clean` in the
    /// program folder when it exists, else `assets/model_gf`. Throws std::runtime_error "找不到可用的 model_gf
    /// 角色图片" when neither a layer set nor `reference_full_walk.png` can be used, and the decoder's error for a
    /// fallback picture that cannot be decoded.
    ///
    /// All layers must share one canvas. A layer whose canvas, once scaled to the figure height, differs in size
    /// from the body's is skipped like an unreadable file (scaling it onto the body's canvas would stretch it out of
    /// alignment); a missing head base or body then means fallback mode.
    /// `keep_soft_alpha` keeps the layers' soft edges (see `_remove_soft_alpha`).
    ModelGFRenderer(int base_height,
        const std::optional<std::string>& model_dir,
        const std::string& program_folder,
        bool keep_soft_alpha = false);

    /// File checks only: the folder holds a whole-figure picture or a body layer.
    static bool available(const std::optional<std::string>& model_dir, const std::string& program_folder);
    static std::filesystem::path resolve_folder(
        const std::optional<std::string>& model_dir, const std::string& program_folder);

    RendererFrame render(const std::string& action, double t, double delta = 0.0) override;
    /// The layered figure changes only where a layer pick or a whole-pixel offset steps; the fallback pictures
    /// turn and sway continuously (any frame).
    std::optional<double> next_change(const std::string& action, double t) const override;
    /// The stage keeps its logical margins and the whole-figure offsets their logical length at `ratio`.
    void scale_layout_from(const Renderer& logical, double ratio) override;

    /// 0.5 - 0.5 cos(t * speed * pi): 0 -> 1 -> 0 every 2 / speed seconds.
    static double _pingpong(double t, double speed = 2.0);
    /// The eyes' closed weight of `_build_head`.
    static double _eye_weight(double t, const std::string& action);
    /// The whole-figure offsets (x, y) of the layered pose of `action` at `t`.
    static std::pair<int, int> _layered_offsets(const std::string& action, double t);

    int base_height;
    std::filesystem::path folder;
    bool _fallback_only = false;
    std::map<std::string, Image> layers; // by file name without extension

private:
    /// Which layer of each part shows and where the figure stands: the layered picture is a function of this
    /// alone. Each part shows one of its drawings whole, never two cross-faded (that would show both at once).
    struct LayeredPose {
        const Piece* body = nullptr;
        const Piece* legs = nullptr;
        const Piece* arms = nullptr;
        const Piece* hands = nullptr;
        const Piece* eyes = nullptr;
        int offset_x = 0;
        int offset_y = 0;
        bool operator==(const LayeredPose&) const = default;
    };
    LayeredPose _layered_pose(const std::string& action, double t) const;
    RendererFrame _render_layered(const std::string& action, double t);
    RendererFrame _render_fallback(const std::string& action, double t) const;
    /// The body with the stacked layers (bottom first; null entries skipped) on the stage of a w x h figure, moved
    /// by the offsets.
    RendererFrame _compose(
        const Piece& body, int w, int h, const std::vector<const Piece*>& stack, int offset_x, int offset_y) const;

    // Layered mode parts, all on a canvas_w_ x canvas_h_ canvas; absent ones are skipped in the stack.
    int canvas_w_ = 0;
    int canvas_h_ = 0;
    /// Device pixels per logical pixel of the stage margins and offsets (1 but in a renderer for a denser monitor).
    double layout_scale_ = 1.0;
    /// The layered canvas of the renderer at the character's own size, when this one draws for a denser monitor.
    std::optional<std::pair<int, int>> logical_canvas_;
    Piece body_stand, body_walk, head_base;
    std::optional<Piece> leg_1, leg_2, arm_1, arm_2, arm_3, arm_4, hand_1, hand_2, head_full, hair_back, hair_front,
        eyes_open, eyes_closed, mouth;
    std::optional<Piece> face_; // mix(head_full, head_base, 0.2), the same every frame
    /// The last layered picture, given again while its pose holds (the windows then skip an unchanged frame).
    std::optional<std::pair<LayeredPose, RendererFrame>> last_layered_;
    // Fallback mode pictures.
    std::optional<Image> walk_image, wink_image, idle_image;
};

} // namespace velquin::render
