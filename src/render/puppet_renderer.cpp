#include "render/puppet_renderer.hpp"

#include "common/numbers.hpp"
#include "render/asset_folder.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/png_io.hpp"
#include "render/tavi_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace fs = std::filesystem;

namespace velquin::render
{

namespace
{

constexpr const char* kNoIdle = "网格人物缺少 tavi/poses/idle.png";
constexpr int kOverlayScale = 4;
// Lanczos shrinking by 4 reads 12 overlay pixels either side of an output pixel's centre. With twice that much
// empty margin around a drawing, every output pixel that sees the drawing has its whole window inside the crop,
// so scaling only the crop gives the very pixels of scaling the whole overlay.
constexpr int kOverlayMargin = 24;

bool in(const std::string& action, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return action == name; });
}

/// A box of the overlay (in overlay pixels) grown by the margin, aligned to whole output pixels and held inside
/// the overlay of an image of w x h.
Box overlay_crop(double x0, double y0, double x1, double y1, int w, int h)
{
    const auto down = [](double v) { return static_cast<int>(std::floor(v / kOverlayScale)) * kOverlayScale; };
    const auto up = [](double v) { return static_cast<int>(std::ceil(v / kOverlayScale)) * kOverlayScale; };
    return {std::max(0, down(x0 - kOverlayMargin)),
        std::max(0, down(y0 - kOverlayMargin)),
        std::min(w * kOverlayScale, up(x1 + kOverlayMargin)),
        std::min(h * kOverlayScale, up(y1 + kOverlayMargin))};
}

/// Scales an overlay crop down to output pixels and draws it over a copy of `image`, its alpha first multiplied
/// by `strength` (truncating).
Image composite_overlay(const Image& image, const Image& crop, Box at, double strength)
{
    Image small = resize(crop, at.width() / kOverlayScale, at.height() / kOverlayScale, ResampleFilter::lanczos);
    if (strength < 1.0) {
        std::uint8_t* p = small.mutable_data();
        for (std::size_t i = 3; i < small.byte_size(); i += 4) {
            p[i] = static_cast<std::uint8_t>(p[i] * strength);
        }
    }
    Image out = image;
    alpha_composite(out, small, at.left / kOverlayScale, at.top / kOverlayScale);
    return out;
}

} // namespace

bool PuppetMeshRenderer::available(const std::optional<std::string>& tavi_dir, const std::string& program_folder)
{
    return file_exists(
        fs::path(TaviReferenceRenderer::resolve_folder(tavi_dir, program_folder)) / "poses" / "idle.png");
}

PuppetMeshRenderer::PuppetMeshRenderer(
    int base_height, const std::optional<std::string>& tavi_dir, const std::string& program_folder)
    : root(TaviReferenceRenderer::resolve_folder(tavi_dir, program_folder))
{
    const fs::path idle = root / "poses" / "idle.png";
    if (!file_exists(idle)) {
        throw std::runtime_error(kNoIdle);
    }
    const Image cleaned = _remove_dark_alpha_fringe(_remove_soft_alpha(decode_png(idle), 20, true));
    _source_bbox = alpha_bounding_box(cleaned).value_or(Box{0, 0, cleaned.width(), cleaned.height()});
    base = _resize_height(crop(cleaned, _source_bbox), base_height);
    std::tie(stage_w, stage_h) = _build_stage(base.width(), base.height());
    base_premultiplied_ = premultiply(base);
    const int bw = base.width();
    opaque_counts_.assign(static_cast<std::size_t>(bw + 1) * (base.height() + 1), 0);
    for (int y = 0; y < base.height(); ++y) {
        const std::uint8_t* row = base.row(y);
        int in_row = 0;
        for (int x = 0; x < bw; ++x) {
            in_row += row[x * 4 + 3] != 0 ? 1 : 0;
            opaque_counts_[static_cast<std::size_t>(y + 1) * (bw + 1) + x + 1] =
                opaque_counts_[static_cast<std::size_t>(y) * (bw + 1) + x + 1] + in_row;
        }
    }

    // The eyelids are drawn at fixed places, so their scaled-down overlay is the same every frame; only its
    // strength changes.
    const double w = base.width();
    const double h = base.height();
    const double s = kOverlayScale;
    const double eye_y = 0.114 * h * s;
    const double hw = 0.047 * w * s;
    const double hh = 0.016 * h * s;
    const Box at =
        overlay_crop(0.455 * w * s - hw, eye_y - hh, 0.575 * w * s + hw, eye_y + hh, base.width(), base.height());
    Image overlay(at.width(), at.height());
    for (const double eye_x : {0.455 * w * s, 0.575 * w * s}) {
        const double x = eye_x - at.left;
        const double y = eye_y - at.top;
        fill_ellipse(overlay, x - hw, y - hh, x + hw, y + hh, {252, 222, 208, 250});
        const double line_y = y + 0.08 * hh;
        draw_arc(overlay,
            x - 0.82 * hw,
            line_y - 0.45 * hh,
            x + 0.82 * hw,
            line_y + 0.55 * hh,
            8,
            172,
            {78, 48, 43, 235},
            2);
    }
    eyelids_ = overlay;
    eyelid_box_ = at;
}

void PuppetMeshRenderer::set_pointer_direction(double x, double y)
{
    _pointer_target_x = clamp(x, -1.0, 1.0);
    _pointer_target_y = clamp(y, -1.0, 1.0);
}

void PuppetMeshRenderer::_update_dynamics(double dt)
{
    const double ease = 1.0 - std::exp(-7.2 * clamp(dt, 0.0, 0.25));
    _pointer_x += (_pointer_target_x - _pointer_x) * ease;
    _pointer_y += (_pointer_target_y - _pointer_y) * ease;
}

double PuppetMeshRenderer::_smoothstep(double start, double end, double v)
{
    return end <= start ? 0.0 : velquin::smoothstep((v - start) / (end - start));
}

PuppetMotion PuppetMeshRenderer::_motion_parameters(const std::string& action, double t) const
{
    PuppetMotion m;
    m.breath = std::sin(2.0 * std::numbers::pi * t / 3.4);
    m.head_x = 0.34 * std::sin(0.62 * t);
    m.head_y = 0.18 * std::sin(0.48 * t);
    m.tilt = 0.0025 * std::sin(0.54 * t);
    m.bob = 0.0;
    const bool looking = in(action, {"look", "glance", "listen", "curious", "edge_peek", "mouse_watch"});
    if (looking) {
        m.head_x = 0.85 * std::sin(0.82 * t);
        m.head_y = 0.32 * std::sin(0.6 * t);
        m.tilt = 0.01 * std::sin(0.72 * t);
    } else if (in(action, {"talk", "typing"})) {
        m.head_x = 0.55 * std::sin(1.2 * t);
        m.head_y = 0.28 * std::sin(1.6 * t);
        m.tilt = 0.007 * std::sin(0.95 * t);
        m.bob = 0.2 * std::sin(4.0 * t);
    } else if (in(action, {"wave", "happy", "stretch", "happy_soft", "settle_soft"})) {
        m.head_x = 0.75 * std::sin(1.35 * t);
        m.head_y = 0.38 * std::sin(1.9 * t);
        m.tilt = 0.012 * std::sin(1.25 * t);
        m.bob = -0.34 * (0.5 + 0.5 * std::sin(2.1 * t));
    } else if (in(action, {"shy", "sleep", "shy_soft"})) {
        m.head_x = 0.42;
        m.head_y = 0.75;
        m.tilt = 0.018;
        m.bob = 0.55;
    } else if (action == "drag") {
        m = PuppetMotion{};
    }
    if (looking) {
        m.head_x += 0.52 * _pointer_x;
        m.head_y += 0.2 * _pointer_y;
        m.tilt -= 0.0022 * _pointer_x;
    }
    return m;
}

std::pair<double, double> PuppetMeshRenderer::_mapped_point(double x, double y, const PuppetMotion& m) const
{
    const double w = base.width();
    const double h = base.height();
    const double ny = y / std::max(1.0, h);
    const double head = 1.0 - _smoothstep(0.18, 0.43, ny);
    const double upper = 1.0 - _smoothstep(0.32, 0.9, ny);
    const double torso = velquin::smoothstep(std::max(0.0, 1.0 - std::abs(ny - 0.49) / 0.3));
    const double cx = 0.5 * w;
    const double hy = 0.22 * h;
    const double a = m.tilt * head;
    const double dx = x - cx;
    const double dy = y - hy;
    const double rx = cx + std::cos(a) * dx + std::sin(a) * dy;
    const double ry = hy - std::sin(a) * dx + std::cos(a) * dy;
    const double sx = 1.0 + m.breath * 0.0045 * torso;
    const double source_x = cx + (rx - cx) / sx - m.head_x * head;
    const double source_y = ry - m.head_y * head - m.breath * 0.32 * torso - m.bob * upper;
    return {clamp(source_x, 0.0, w - 1.0), clamp(source_y, 0.0, h - 1.0)};
}

std::vector<MeshCell> PuppetMeshRenderer::_mesh(const PuppetMotion& motion) const
{
    int xs[_grid_columns + 1];
    int ys[_grid_rows + 1];
    for (int i = 0; i <= _grid_columns; ++i) {
        xs[i] = static_cast<int>(round_half_even(static_cast<double>(base.width()) * i / _grid_columns));
    }
    for (int j = 0; j <= _grid_rows; ++j) {
        ys[j] = static_cast<int>(round_half_even(static_cast<double>(base.height()) * j / _grid_rows));
    }
    std::vector<MeshCell> cells;
    cells.reserve(static_cast<std::size_t>(_grid_columns) * _grid_rows);
    for (int j = 0; j < _grid_rows; ++j) {
        for (int i = 0; i < _grid_columns; ++i) {
            MeshCell cell;
            cell.box = {xs[i], ys[j], xs[i + 1], ys[j + 1]};
            if (cell.box.width() <= 0 || cell.box.height() <= 0) {
                continue; // a picture narrower than the grid has empty columns
            }
            const auto tl = _mapped_point(xs[i], ys[j], motion);
            const auto bl = _mapped_point(xs[i], ys[j + 1], motion);
            const auto br = _mapped_point(xs[i + 1], ys[j + 1], motion);
            const auto tr = _mapped_point(xs[i + 1], ys[j], motion);
            cell.quad = {tl.first, tl.second, bl.first, bl.second, br.first, br.second, tr.first, tr.second};
            cells.push_back(cell);
        }
    }
    return cells;
}

bool PuppetMeshRenderer::_cell_reads_nothing(const MeshCell& cell) const
{
    // Output pixel centres map inside the hull of the quad's corners; a bicubic sample at (sx, sy) reads columns
    // floor(sx - 0.5) - 1 to + 2 and the same rows (clamped to the picture). One more pixel each way absorbs
    // rounding.
    const auto& q = cell.quad;
    const double min_x = std::min({q[0], q[2], q[4], q[6]});
    const double max_x = std::max({q[0], q[2], q[4], q[6]});
    const double min_y = std::min({q[1], q[3], q[5], q[7]});
    const double max_y = std::max({q[1], q[3], q[5], q[7]});
    const int w = base.width();
    const int h = base.height();
    const int left = std::clamp(static_cast<int>(std::floor(min_x)) - 3, 0, w);
    const int right = std::clamp(static_cast<int>(std::floor(max_x)) + 4, 0, w);
    const int top = std::clamp(static_cast<int>(std::floor(min_y)) - 3, 0, h);
    const int bottom = std::clamp(static_cast<int>(std::floor(max_y)) + 4, 0, h);
    const auto at = [&](int x, int y) { return opaque_counts_[static_cast<std::size_t>(y) * (w + 1) + x]; };
    return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top) == 0;
}

double PuppetMeshRenderer::_blink_amount(double t)
{
    if (t < 0.07) {
        return _smoothstep(0.0, 0.07, t);
    }
    if (t < 0.115) {
        return 1.0;
    }
    if (t < 0.235) {
        return 1.0 - _smoothstep(0.115, 0.235, t);
    }
    return 0.0;
}

double PuppetMeshRenderer::_talk_amount(double t)
{
    const double voice = 0.54 + 0.32 * std::sin(8.1 * t) + 0.14 * std::sin(13.7 * t + 0.8);
    return std::pow(clamp((voice - 0.22) / 0.78, 0.0, 1.0), 1.25);
}

Image PuppetMeshRenderer::_draw_blink(const Image& image, double amount) const
{
    return composite_overlay(image, eyelids_, eyelid_box_, clamp(amount, 0.0, 1.0));
}

Image PuppetMeshRenderer::_draw_talk_mouth(const Image& image, double amount) const
{
    if (amount < 0.08) {
        return image;
    }
    const double w = image.width();
    const double h = image.height();
    const double s = kOverlayScale;
    const double cx = 0.49 * w * s;
    const double cy = 0.158 * h * s;
    const double half_w = std::max(1.5, 0.03 * w) * s;
    const double half_h = std::max(0.45, h * (0.002 + 0.0037 * amount)) * s;
    const Box at = overlay_crop(cx - half_w, cy - half_h, cx + half_w, cy + half_h, image.width(), image.height());
    Image overlay(at.width(), at.height());
    const double x = cx - at.left;
    const double y = cy - at.top;
    fill_ellipse(overlay, x - half_w, y - half_h, x + half_w, y + half_h, {86, 38, 39, 225});
    if (amount > 0.55) {
        const double ih = 0.42 * half_h;
        fill_ellipse(overlay, x - 0.58 * half_w, y - 0.1 * ih, x + 0.58 * half_w, y + ih, {45, 22, 27, 205});
    }
    return composite_overlay(image, overlay, at, 1.0);
}

Image PuppetMeshRenderer::_apply_expression(const Image& warped, const std::string& action, double t) const
{
    if (action == "blink") {
        return _draw_blink(warped, _blink_amount(t));
    }
    if (action == "sleep") {
        return _draw_blink(warped, 0.92);
    }
    if (action == "talk" || action == "typing") {
        return _draw_talk_mouth(warped, _talk_amount(t));
    }
    return warped;
}

void PuppetMeshRenderer::scale_layout_from(const Renderer& logical, double ratio)
{
    const auto* reference = dynamic_cast<const PuppetMeshRenderer*>(&logical);
    std::tie(stage_w, stage_h) = reference ? scaled_stage({reference->stage_w, reference->stage_h}, ratio)
                                           : _build_stage(base.width(), base.height(), ratio);
}

double PuppetMeshRenderer::_motion_rate(const std::string& action)
{
    if (in(action, {"blink", "talk", "typing"})) {
        return 0.0; // eyelids and mouths move by whole pixels quickly
    }
    // The head sways by under a pixel a second at rest (about two in the lively poses) and breathes by a third of
    // one: at these rates each picture moves it by an eighth of a pixel or less, which looks as smooth as every
    // frame.
    if (in(action, {"wave", "happy", "stretch", "happy_soft", "settle_soft"})) {
        return 15.0;
    }
    return 6.0;
}

std::optional<double> PuppetMeshRenderer::next_change(const std::string& action, double t) const
{
    const double rate = _motion_rate(action);
    if (rate <= 0.0) {
        return t;
    }
    return std::max(t, (std::floor(t * rate) + 1.0) / rate - 1e-9);
}

RendererFrame PuppetMeshRenderer::render(const std::string& action, double t, double /*delta*/)
{
    // The motion is drawn at its own moments, so the picture depends on the moment and not on how often it is asked.
    const double rate = _motion_rate(action);
    const double moment = rate > 0.0 ? std::floor(t * rate) / rate : t;
    // The gaze eases only from one moment to the next, so within a moment the picture holds.
    if (last_drawn_ && last_drawn_->action == action && last_drawn_->moment == moment) {
        return last_drawn_->frame;
    }
    // Eased by the motion time passed since the last picture (since the action's start after a switch).
    const bool same_action = last_drawn_ && last_drawn_->action == action && moment >= last_drawn_->moment;
    _update_dynamics(same_action ? moment - last_drawn_->moment : moment);
    t = moment;
    const PuppetMotion motion = _motion_parameters(action, t);
    std::vector<MeshCell> cells = _mesh(motion);
    // Cells over empty parts of the picture would only write transparent pixels onto the empty canvas.
    std::erase_if(cells, [this](const MeshCell& cell) { return _cell_reads_nothing(cell); });
    // A still pose (drag) gives the same mesh every frame: the warp is then the same too.
    const bool same_mesh = !last_warped_.empty() && cells.size() == last_cells_.size()
        && std::equal(cells.begin(), cells.end(), last_cells_.begin(), [](const MeshCell& a, const MeshCell& b) {
               return a.box == b.box && a.quad == b.quad;
           });
    if (!same_mesh) {
        last_warped_ = unpremultiply(mesh_warp_premultiplied(base_premultiplied_, base.width(), base.height(), cells));
        last_cells_ = std::move(cells);
    }
    const Image& warped = last_warped_;
    const Image drawn = _apply_expression(warped, action, t);
    Image stage(stage_w, stage_h);
    masked_paste_self(stage, drawn, (stage_w - base.width()) / 2, stage_h - base.height());
    last_drawn_ = Drawn{action, moment, {stage, 0, 0}};
    return {stage, 0, 0};
}

} // namespace velquin::render
