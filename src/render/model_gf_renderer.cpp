/*
 * Renders the character either by stacking body-part layers or by moving whole-figure pictures.
 * The constructor settles the mode once: it loads the layers, drops those that do not line up with
 * the body, and turns to the whole pictures if no head base or no body remains. In layered mode,
 * action and time are first reduced to a small pose of layer pointers and pixel offsets, which
 * serves both to reuse the last frame and to predict the next change. Both modes end in _compose,
 * which places the figure on its stage.
 */
#include "render/model_gf_renderer.hpp"

#include "common/numbers.hpp"
#include "render/asset_folder.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/png_io.hpp"
#include "render/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;

namespace velquin::render
{

namespace
{

constexpr const char* kNoPictures = "找不到可用的 model_gf 角色图片";

using velquin::clamp;
using velquin::truncate;

// Fractions are dropped toward zero, so 1.9 gives 1 and -0.7 gives 0; an offset moves only once
// its size reaches a whole pixel.
int trunc_int(double v)
{
    return static_cast<int>(truncate(v));
}

using Piece = ModelGFRenderer::Piece;

bool empty_box(const Box& box)
{
    return box.width() <= 0 || box.height() <= 0;
}

Box box_of(const Piece& piece)
{
    return {piece.x, piece.y, piece.x + piece.pixels.width(), piece.y + piece.pixels.height()};
}

/// The smallest box holding both; an empty box adds nothing.
Box unite(const Box& a, const Box& b)
{
    if (empty_box(a)) {
        return b;
    }
    if (empty_box(b)) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

/// A whole-canvas layer cut to its non-zero pixels.
Piece cut(const Image& layer)
{
    const std::optional<Box> box = content_bounding_box(layer);
    // A layer with no content becomes an empty piece at the origin. It still counts as present, so
    // a pick can choose it and show nothing, while unite ignores its box.
    if (!box) {
        return {Image(), 0, 0};
    }
    return {crop(layer, *box), box->left, box->top};
}

/// The piece's pixels over `box` of the canvas, zero where the piece does not reach.
Image extend(const Piece& piece, const Box& box)
{
    if (box == box_of(piece)) {
        return piece.pixels;
    }
    // The box is moved into the piece's own coordinates and may start before them: a piece at x =
    // 40 asked for a box from 30 is cropped from -10, which puts ten zero columns in front.
    return crop(piece.pixels, {box.left - piece.x, box.top - piece.y, box.right - piece.x, box.bottom - piece.y});
}

/// mix(a, b, r): the other one when either is absent; r = 0 gives a, r = 1 gives b exactly. Both blend over the
/// union of their boxes only: outside it both are all zero, and so would the blend be.
std::optional<Piece> mix(const std::optional<Piece>& a, const std::optional<Piece>& b, double r)
{
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    r = clamp(r, 0.0, 1.0);
    if (r == 0.0) {
        return a;
    }
    if (r == 1.0) {
        return b;
    }
    const Box box = unite(box_of(*a), box_of(*b));
    if (empty_box(box)) {
        return a;
    }
    return Piece{blend(extend(*a, box), extend(*b, box), r), box.left, box.top};
}

const Piece* ptr(const std::optional<Piece>& piece)
{
    return piece ? &*piece : nullptr;
}

Image prepare_whole(const fs::path& path, int base_height, bool keep_soft_alpha)
{
    // Cropping comes before resizing, so base_height measures the figure without the file's empty
    // margins. Layers must not go through this, since cropping would lose their places on the
    // common canvas.
    return _resize_height(_crop_non_empty_area(_remove_soft_alpha(decode_png(path), 22, keep_soft_alpha)), base_height);
}

} // namespace

const std::vector<std::string>& ModelGFRenderer::LAYER_FILES()
{
    // The constructor loads just these files and later looks each part up by its name without the
    // extension, so an entry changed here has to be changed in the lookups too, or that part stays
    // absent.
    static const std::vector<std::string> files = {
        "body_outfit_stand_front.png",
        "body_outfit_walk_front.png",
        "leg_pants_pose_01.png",
        "leg_pants_pose_02.png",
        "arm_sleeve_pose_01.png",
        "arm_sleeve_pose_02.png",
        "arm_sleeve_pose_03.png",
        "arm_sleeve_pose_04.png",
        "hand_open_pose_01.png",
        "hand_open_pose_02.png",
        "head_base_neck.png",
        "head_complete_front.png",
        "hair_back_long.png",
        "hair_front_long.png",
        "eyes_open.png",
        "eyes_closed.png",
        "mouth_smile_open.png",
    };
    return files;
}

fs::path ModelGFRenderer::resolve_folder(const std::optional<std::string>& model_dir, const std::string& program_folder)
{
    // A folder obtained from the setting wins outright. Otherwise the clean set is preferred, and
    // a failed directory check counts as its absence because the error code overload does not
    // throw.
    if (auto given = given_asset_folder(model_dir)) {
        return *given;
    }
    const fs::path assets = fs::path(program_folder) / "assets";
    std::error_code ec;
    return fs::is_directory(assets / "model_gf_clean", ec) ? assets / "model_gf_clean" : assets / "model_gf";
}

bool ModelGFRenderer::available(const std::optional<std::string>& model_dir, const std::string& program_folder)
{
    const fs::path root = resolve_folder(model_dir, program_folder);
    // Names are checked and nothing is decoded, so the constructor can still throw after a true
    // answer: it needs a usable head base with a body, or the walking picture.
    for (const char* name : {"reference_full_walk.png",
             "reference_full_wink.png",
             "body_outfit_stand_front.png",
             "body_outfit_walk_front.png"}) {
        if (file_exists(root / name)) {
            return true;
        }
    }
    return false;
}

ModelGFRenderer::ModelGFRenderer(int base_height_,
    const std::optional<std::string>& model_dir,
    const std::string& program_folder,
    bool keep_soft_alpha)
    : base_height(base_height_)
    , folder(resolve_folder(model_dir, program_folder))
{
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        for (const std::string& file : LAYER_FILES()) {
            const fs::path path = folder / file;
            if (!file_exists(path)) {
                continue;
            }
            try {
                // No cropping: every layer keeps its place on the common canvas.
                layers[fs::path(file).stem().string()] =
                    _resize_height(_remove_soft_alpha(decode_png(path), 24, keep_soft_alpha), base_height);
            } catch (const std::exception&) {
                // An unreadable layer is left out, as if it were missing.
            }
        }
    }
    const auto take = [&](const char* name) -> std::optional<Image> {
        const auto found = layers.find(name);
        return found == layers.end() ? std::nullopt : std::optional<Image>(found->second);
    };
    std::optional<Image> stand = take("body_outfit_stand_front");
    std::optional<Image> walk = take("body_outfit_walk_front");
    // The standing body sets the canvas size when present, the walking body otherwise.
    const std::optional<Image> reference = stand ? stand : walk;
    if (reference) {
        // Layers of another canvas cannot be stacked in alignment with the body.
        for (auto it = layers.begin(); it != layers.end();) {
            // Sizes are compared after scaling to the same height, so proportions decide. At a
            // base height of 200, a 1000 x 2000 body becomes 100 x 200; a 500 x 1000 layer matches
            // it, but an 800 x 2000 layer becomes 80 x 200 and is dropped.
            const bool fits = it->second.width() == reference->width() && it->second.height() == reference->height();
            it = fits ? std::next(it) : layers.erase(it);
        }
        // The bodies are looked up again because the loop may have erased the walking one, which
        // would otherwise live on in the earlier copy.
        stand = take("body_outfit_stand_front");
        walk = take("body_outfit_walk_front");
    }
    const std::optional<Image> base = take("head_base_neck");
    // An empty map is the signal for fallback mode below, so even good layers are discarded when
    // the head base or both bodies are absent.
    if (!base || (!stand && !walk)) {
        layers.clear();
    }

    if (!layers.empty()) {
        canvas_w_ = (stand ? stand : walk)->width();
        canvas_h_ = (stand ? stand : walk)->height();
        const auto part = [&](const char* name) -> std::optional<Piece> {
            const std::optional<Image> layer = take(name);
            return layer ? std::optional<Piece>(cut(*layer)) : std::nullopt;
        };
        // Each body stands in for the other, so both pieces are filled in layered mode and
        // _layered_pose can point at either without a check.
        body_stand = cut(stand ? *stand : *walk);
        body_walk = cut(walk ? *walk : *stand);
        head_base = cut(*base);
        leg_1 = part("leg_pants_pose_01");
        leg_2 = part("leg_pants_pose_02");
        arm_1 = part("arm_sleeve_pose_01");
        arm_2 = part("arm_sleeve_pose_02");
        arm_3 = part("arm_sleeve_pose_03");
        arm_4 = part("arm_sleeve_pose_04");
        hand_1 = part("hand_open_pose_01");
        hand_2 = part("hand_open_pose_02");
        head_full = part("head_complete_front");
        hair_back = part("hair_back_long");
        hair_front = part("hair_front_long");
        eyes_open = part("eyes_open");
        eyes_closed = part("eyes_closed");
        mouth = part("mouth_smile_open");
        // The face is four parts complete head to one part base head, blended here once. Without
        // the complete head, the base is used as it is.
        face_ = head_full ? mix(head_full, head_base, 0.2) : std::optional<Piece>(head_base);
        return;
    }

    _fallback_only = true;
    if (file_exists(folder / "reference_full_walk.png")) {
        walk_image = prepare_whole(folder / "reference_full_walk.png", base_height, keep_soft_alpha);
    }
    if (file_exists(folder / "reference_full_wink.png")) {
        wink_image = prepare_whole(folder / "reference_full_wink.png", base_height, keep_soft_alpha);
    }
    // The winking picture alone is not enough, because the fallback walk dereferences walk_image
    // unconditionally.
    if (!walk_image) {
        throw std::runtime_error(kNoPictures);
    }
    idle_image = wink_image ? wink_image : walk_image;
}

double ModelGFRenderer::_pingpong(double t, double speed)
{
    return 0.5 - 0.5 * std::cos(t * speed * std::numbers::pi);
}

double ModelGFRenderer::_eye_weight(double t, const std::string& action)
{
    if (action == "wink" || action == "blink") {
        return 0.95;
    }
    // The blink repeats every five seconds. Just after 4.825 s the weight jumps to about 1 and
    // falls to 0 at 5 s, then it is 1 for the first 0.1 s of the next cycle. Since pick switches
    // at one half, the closed drawing shows until about 4.91 s, the open one until 5 s, then the
    // closed one again.
    const double r = floor_mod(t, 5.0) / 5.0;
    if (r < 0.02) {
        return 1.0;
    }
    if (r > 0.965) {
        return std::max(0.0, (1.0 - r) / 0.035);
    }
    return 0.0;
}

// Offsets are whole logical pixels, positive meaning right and down; _compose scales them for the
// monitor. A stretch, for example, runs from -2 to -3.5 vertically and is truncated to -2 or -3,
// so the figure is lifted.
std::pair<int, int> ModelGFRenderer::_layered_offsets(const std::string& action, double t)
{
    const auto pp = [t](double speed) { return _pingpong(t, speed); };
    if (action == "walk") {
        return {trunc_int(1.2 * std::sin(1.8 * t)), trunc_int(2 + 1.2 * std::sin(2.2 * t) + 1.6 * pp(2.0))};
    }
    if (action == "wave") {
        // The side flips on each whole second, when the pingpong at speed 4 is at zero, so the
        // figure passes through the centre and does not jump across.
        const double side = floor_mod(t, 2.0) < 1.0 ? 1.0 : -1.0;
        return {trunc_int(1.5 * pp(4.0) * side), trunc_int(-1 + 1.1 * std::sin(6 * t))};
    }
    if (action == "wink" || action == "blink") {
        return {0, 1};
    }
    if (action == "typing") {
        return {0, 0}; // trunc(sin 3t) is ±1 only at single instants, a hop no frame should show
    }
    if (action == "sleep") {
        return {0, 2}; // trunc(2 + pingpong) is 3 only at the pingpong's single peaks
    }
    if (action == "stretch") {
        return {trunc_int(1.2 * std::sin(2.2 * t)), trunc_int(-2 - 1.5 * pp(1.3))};
    }
    if (action == "glance" || action == "edge_peek" || action == "mouse_watch") {
        return {trunc_int(0.7 * std::sin(1.4 * t)), 0}; // trunc(pingpong) is 1 only at its single peaks
    }
    return {trunc_int(0.8 * std::sin(0.9 * t)), trunc_int(1 + pp(0.7) + 0.7 * std::sin(0.5 * t))};
}

RendererFrame ModelGFRenderer::render(const std::string& action, double t, double /*delta*/)
{
    return _fallback_only ? _render_fallback(action, t) : _render_layered(action, t);
}

ModelGFRenderer::LayeredPose ModelGFRenderer::_layered_pose(const std::string& action, double t) const
{
    const auto pp = [t](double speed) { return _pingpong(t, speed); };
    // The drawing nearer to `r` on the way from `a` to `b`: half-way and past it, b.
    const auto pick = [](const std::optional<Piece>& a, const std::optional<Piece>& b, double r) -> const Piece* {
        // A missing drawing is replaced by the other one at any weight. With both missing the
        // result is null, which _compose skips.
        if (!a || !b) {
            return ptr(a ? a : b);
        }
        return r < 0.5 ? &*a : &*b;
    };
    // The second choice is a pointer here, so that the result of one pick can be fed into another.
    const auto pick_of = [](const std::optional<Piece>& a, const Piece* b, double r) -> const Piece* {
        if (!a || !b) {
            return a ? &*a : b;
        }
        return r < 0.5 ? &*a : b;
    };
    LayeredPose pose;
    pose.body = &body_stand;
    if (action == "walk") {
        pose.body = &body_walk;
        pose.legs = pick(leg_1, leg_2, pp(2.8));
        pose.arms = pick(arm_1, arm_2, pp(2.0));
        pose.hands = pick(hand_1, hand_2, pp(1.4));
    } else if (action == "wave") {
        pose.legs = pick(leg_1, leg_2, 0.1 + 0.9 * pp(1.4));
        // Two picks are nested. In each half second arm_2 shows first, then from 0.125 s arm_4,
        // from 0.1875 s arm_3, from 0.3125 s arm_4 again, and from 0.375 s arm_2, provided all
        // three are present.
        pose.arms = pick_of(arm_2, pick(arm_3, arm_4, pp(8.0)), pp(4.0));
        pose.hands = pick(hand_1, hand_2, 0.5 + 0.5 * pp(4.0));
    } else if (action == "wink" || action == "blink") {
        // A constant weight simply names a drawing: 0.6 shows leg_2 and 0.35 shows arm_1, with the
        // other as the substitute if that one is absent.
        pose.legs = pick(leg_1, leg_2, 0.6);
        pose.arms = pick(arm_1, arm_4, 0.35);
        pose.hands = ptr(hand_1);
    } else if (action == "typing") {
        pose.legs = pick(leg_1, leg_2, 0.2 + 0.8 * pp(1.2));
        pose.arms = pick(arm_1, arm_4, pp(3.2));
        pose.hands = pick(hand_1, hand_2, 0.35 + 0.35 * pp(2.0));
    } else if (action == "sleep") {
        pose.legs = pick(leg_1, leg_2, 0.35);
        pose.arms = pick(arm_1, arm_2, 0.18);
        pose.hands = ptr(hand_1);
    } else if (action == "stretch") {
        pose.legs = pick(leg_1, leg_2, 0.65);
        // The weight stays between 0.65 and 0.9, above one half, so arm_4 is held throughout and
        // arm_2 only fills in for it.
        pose.arms = pick(arm_2, arm_4, 0.65 + 0.25 * pp(2.0));
        pose.hands = pick(hand_1, hand_2, 0.7);
    } else if (action == "glance" || action == "edge_peek" || action == "mouse_watch") {
        pose.legs = pick(leg_1, leg_2, 0.45);
        pose.arms = pick(arm_1, arm_2, 0.28 + 0.12 * pp(1.0));
        pose.hands = ptr(hand_1);
    } else {
        // The weight runs from 0.4 to 0.55, so leg_2 shows only while the pingpong is at two
        // thirds or more.
        pose.legs = pick(leg_1, leg_2, 0.4 + 0.15 * pp(0.8));
        // 0.3 to 0.5 of the way to arm_2: arm_1 is the nearer drawing throughout (half-way is reached only for an
        // instant, which would flash the other arm).
        pose.arms = ptr(arm_1 ? arm_1 : arm_2);
        pose.hands = ptr(hand_1);
    }
    pose.eyes = pick(eyes_open, eyes_closed, _eye_weight(t, action));
    std::tie(pose.offset_x, pose.offset_y) = _layered_offsets(action, t);
    return pose;
}

RendererFrame ModelGFRenderer::_render_layered(const std::string& action, double t)
{
    const LayeredPose pose = _layered_pose(action, t);
    // Poses compare by pointer and offset, not by pixels. This works because the pieces stay
    // unchanged after construction; code that alters one later must also clear last_layered_.
    if (last_layered_ && last_layered_->first == pose) {
        return last_layered_->second;
    }
    // The list runs from bottom to top, so the eyes and mouth must follow the face, and the front
    // hair comes last to cover them.
    RendererFrame frame = _compose(*pose.body,
        canvas_w_,
        canvas_h_,
        {pose.legs, pose.arms, pose.hands, ptr(hair_back), ptr(face_), pose.eyes, ptr(mouth), ptr(hair_front)},
        pose.offset_x,
        pose.offset_y);
    last_layered_ = {pose, frame};
    return frame;
}

std::optional<double> ModelGFRenderer::next_change(const std::string& action, double t) const
{
    if (_fallback_only) {
        return t;
    }
    // The pose is a step function of time: picks where slow cosines cross a half and whole-pixel offsets of slow
    // sines, none of whose steps lasts under 20 ms. Coarse steps find the first change within a second, halving
    // narrows it to a quarter millisecond, and the answer is the last moment known to be unchanged (early, never
    // late). A pose unchanged for a whole second is asked again then.
    const LayeredPose now = _layered_pose(action, t);
    constexpr double kStep = 0.01;
    constexpr double kHorizon = 1.0;
    double unchanged = t;
    double changed = 0.0;
    bool found = false;
    // The small allowance keeps rounding in the repeated additions from losing the probe at the
    // full second.
    for (double probe = t + kStep; probe <= t + kHorizon + 1e-9; probe += kStep) {
        if (!(_layered_pose(action, probe) == now)) {
            changed = probe;
            found = true;
            break;
        }
        unchanged = probe;
    }
    if (!found) {
        return unchanged;
    }
    // The lower end always matches the present pose and the upper end differs from it. Six
    // halvings take the 10 ms step down to about 0.16 ms, below the limit.
    while (changed - unchanged > 0.00025) {
        const double middle = 0.5 * (unchanged + changed);
        (_layered_pose(action, middle) == now ? unchanged : changed) = middle;
    }
    return unchanged;
}

RendererFrame ModelGFRenderer::_compose(
    const Piece& body, int w, int h, const std::vector<const Piece*>& stack, int offset_x, int offset_y) const
{
    // The layered figure's canvas is known at the logical size: its stage, scaled, is exact.
    const auto [stage_w, stage_h] = logical_canvas_ && w == canvas_w_ && h == canvas_h_
        ? scaled_stage(_build_stage(logical_canvas_->first, logical_canvas_->second), layout_scale_)
        : _build_stage(w, h, layout_scale_);
    Image out(stage_w, stage_h, {1, 1, 1, 0});
    // The figure is centred, with an odd spare pixel going to the right: a stage of 101 and a
    // figure of 100 give x = 0. Offsets are scaled before rounding, so 1 at a ratio of 1.5 moves 2
    // device pixels.
    const int x =
        static_cast<int>(std::floor((stage_w - w) / 2.0)) + static_cast<int>(std::lround(offset_x * layout_scale_));
    // The canvas's lower edge sits on the stage's lower edge, and a positive offset pushes it
    // down.
    const int y = stage_h - h + static_cast<int>(std::lround(offset_y * layout_scale_));
    masked_paste_self(out, body.pixels, x + body.x, y + body.y);
    // The layers are stacked on their own (1, 1, 1, 0) canvas first, then go over the body as one picture. Only
    // the part of that canvas the layers reach is made: the rest stays transparent, which the paste skips.
    Box reach;
    for (const Piece* piece : stack) {
        if (piece) {
            reach = unite(reach, box_of(*piece));
        }
    }
    // Fallback pictures come with an empty stack, so they end after the body paste.
    if (!empty_box(reach)) {
        Image layered(reach.width(), reach.height(), {1, 1, 1, 0});
        for (const Piece* piece : stack) {
            if (piece) {
                masked_paste_self(layered, piece->pixels, piece->x - reach.left, piece->y - reach.top);
            }
        }
        masked_paste_self(out, layered, x + reach.left, y + reach.top);
    }
    // The offsets are returned in logical pixels, vertical first, although the picture has already
    // been moved by their scaled values.
    return {out, offset_y, offset_x};
}

void ModelGFRenderer::scale_layout_from(const Renderer& logical, double ratio)
{
    // The cached frame is not cleared here, so this has to be called before the first render; a
    // pose drawn earlier would come back at the old scale.
    layout_scale_ = ratio;
    // With another kind of renderer logical_canvas_ keeps its value; while that is unset, _compose
    // builds the stage from the scaled size and the ratio.
    if (const auto* reference = dynamic_cast<const ModelGFRenderer*>(&logical)) {
        logical_canvas_ = {reference->canvas_w_, reference->canvas_h_};
    }
}

RendererFrame ModelGFRenderer::_render_fallback(const std::string& action, double t) const
{
    Image picture = *idle_image;
    int offset_x = 0;
    int offset_y = 0;
    // The constructor guarantees a walking picture in this mode, so one of the two exists.
    const Image& wink_or_walk = wink_image ? *wink_image : *walk_image;
    if (action == "walk") {
        // The picture flips every sixth of a second, starting mirrored: at t = 0.2, 6t truncates
        // to 1 and the plain one shows. The sideways step changes sign every half second.
        picture = truncate(6 * t) % 2 == 0 ? mirror(*walk_image) : *walk_image;
        offset_x = truncate(2 * t) % 2 == 0 ? 3 : -3;
        // A triangle wave with a half-second period: 4 at t = 0, falling to 2 at t = 0.25 and
        // rising again.
        offset_y = trunc_int(4 * (0.5 + 0.5 * (4 * std::abs(floor_mod(t, 0.5) - 0.25))));
    } else if (action == "wave") {
        // The angle climbs from 0 to 4 and returns four times a second, while the vertical offset
        // below moves between -2 and 0 twice a second.
        picture = rotate_expand(wink_or_walk, 8 * (0.5 - std::abs(0.5 - floor_mod(4 * t, 1.0))));
        offset_x = truncate(8 * t) % 2 == 0 ? 1 : -1;
        offset_y = trunc_int(-2 + 4 * (0.5 - std::abs(0.5 - floor_mod(2 * t, 1.0))));
    } else if (action == "wink" || action == "blink") {
        picture = wink_or_walk;
        offset_y = trunc_int(std::abs(1 - 2 * floor_mod(6 * t, 1.0)));
    } else if (action == "sleep") {
        offset_y = trunc_int(2 + 1.5 * (0.5 + 0.5 * std::sin(t)));
    } else if (action == "stretch") {
        picture = rotate_expand(wink_or_walk, 4 * std::sin(2.5 * t));
        offset_x = trunc_int(1.2 * std::sin(2 * t));
        offset_y = -2;
    } else if (action == "glance" || action == "edge_peek" || action == "mouse_watch") {
        offset_x = trunc_int(0.8 * std::sin(1.4 * t));
    }
    // The picture's own size serves as the canvas, so a rotated picture of another size is centred
    // afresh and still rests on the stage's lower edge before offsets.
    return _compose({picture, 0, 0}, picture.width(), picture.height(), {}, offset_x, offset_y);
}

} // namespace velquin::render
