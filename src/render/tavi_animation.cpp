// Animation of the reference pose renderer: frame selection, per-action sways and hops, the cross-faded blink
// and the short switches into and out of the typing pose.

#include "common/numbers.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/image_transition.hpp"
#include "render/resample.hpp"
#include "render/tavi_renderer.hpp"

#include <cmath>
#include <numbers>
#include <unordered_set>

namespace velquin::render
{

namespace
{

constexpr double kPoseEntryTransitionSeconds = 0.12; // POSE_ENTRY_TRANSITION_SECONDS
constexpr double kPoseExitTransitionSeconds = 0.14; // POSE_EXIT_TRANSITION_SECONDS
constexpr double kTypingExitStartSeconds = 1.48; // POSE_EXIT_START_SECONDS["typing"]

// Frames per second. An unlisted action gets 0.32, one step every 3.125 seconds. next_change uses
// the same rates to predict the steps that _image_for_action takes.
double frame_rate(const std::string& action)
{
    static const std::unordered_map<std::string, double> rates = {
        {"sleep", 6.0},
        {"wave", 24.0},
        {"stretch", 12.0},
        {"talk", 20.0},
        {"typing", 20.0},
        {"blink", 6.8},
        {"happy", 16.0},
        {"shy", 10.0},
        {"nod", 14.0},
        {"shake", 16.0},
        {"curious", 8.0},
        {"listen", 10.0},
        {"walk", 14.0},
        {"breathe", 8.0},
        {"edge_peek", 0.16},
        {"mouse_watch", 0.16},
    };
    const auto it = rates.find(action);
    return it == rates.end() ? 0.32 : it->second;
}

// These start over after the last frame; the other sequences run back and forth.
bool is_looping(const std::string& action)
{
    static const std::unordered_set<std::string> looping = {"nod", "shy", "walk", "shake", "listen", "stretch"};
    return looping.count(action) > 0;
}

// Swings between 0 and 1, starting at 0, with a full cycle of about 5.3 seconds.
double breath(double t)
{
    return 0.5 - 0.5 * std::cos(0.38 * std::numbers::pi * t);
}

int round_int(double value)
{
    return static_cast<int>(round_half_even(value));
}

/// Actions drawn from their own pose's frames, without sway, hop or squash.
bool drawn_as_itself(const std::string& action)
{
    // clang-format off
    static const std::unordered_set<std::string> actions = {"wave", "wink", "blink", "happy", "shy", "typing",
        "talk", "drag", "breathe", "listen", "nod", "shake", "curious", "mouse_watch", "edge_peek", "sleep",
        "stretch", "look"};
    // clang-format on
    return actions.count(action) > 0;
}

// What render decides for an action before drawing: whose frames to use and how to shift and
// stretch them. Offsets are multiplied by motion_scale in _canvas_draw; the defaults leave the
// picture as it is.
struct Placement {
    std::string frames_from;
    double off_x = 0;
    double off_y = 0;
    double scale_x = 1;
    double scale_y = 1;
};

} // namespace

// Tries the action's sequence, its still, the rest still and finally the default image. A sequence
// that runs back and forth needs at least two frames, since one would make the track length zero.
Image TaviReferenceRenderer::_image_for_action(const std::string& action, double t) const
{
    const auto sequence = pose_sequences.find(action);
    if (sequence != pose_sequences.end()) {
        const auto& frames = sequence->second;
        const auto n = static_cast<long long>(frames.size());
        const double rate = frame_rate(action);
        if (is_looping(action)) {
            // At 14 frames a second, t = 1 with 6 frames gives 14 % 6 = 2. The remainder is
            // negative for negative t, hence the added n.
            const long long index = truncate(t * rate) % n;
            return frames[static_cast<std::size_t>(index < 0 ? index + n : index)];
        }
        // Back and forth: 0, 1, ..., n-1, n-2, ..., 1.
        const long long track_length = 2 * n - 2;
        // With 4 frames the track has 6 positions showing 0, 1, 2, 3, 2, 1; neither end frame is
        // doubled at the turn.
        const auto track = [n](long long position) { return position < n ? position : 2 * n - 2 - position; };
        double pos = std::fmod(t * rate, static_cast<double>(track_length));
        if (pos < 0) {
            pos += static_cast<double>(track_length);
        }
        // Adding the track length to a tiny negative pos can round to the length itself; the cap
        // keeps the index on the track.
        const long long i = std::min(static_cast<long long>(std::floor(pos)), track_length - 1);
        if (action != "blink") {
            return frames[static_cast<std::size_t>(track(i))];
        }
        // Wraps, so the last position fades into frame 0. At 6.8 frames a second, t = 0.25 gives
        // pos 1.7: positions 1 and 2, with 0.7 of the step done.
        const long long j = (i + 1) % track_length;
        const double weight = smoothstep(pos - static_cast<double>(i));
        // Close to either end the stored frame is returned as it is and no blend is computed.
        if (weight <= 0.01) {
            return frames[static_cast<std::size_t>(track(i))];
        }
        if (weight >= 0.99) {
            return frames[static_cast<std::size_t>(track(j))];
        }
        return _blend_transition_images(
            frames[static_cast<std::size_t>(track(i))], frames[static_cast<std::size_t>(track(j))], weight, true);
    }
    if (const auto still = pose_images.find(action); still != pose_images.end()) {
        return still->second;
    }
    if (const auto rest = pose_images.find("rest"); rest != pose_images.end()) {
        return rest->second;
    }
    return default_image;
}

// Scales the source if needed, aligns its anchor column with the stage's, stands it on the bottom
// edge and returns a canvas of stage size. The last canvas drawn from a prepared image is kept for
// an identical request.
Image TaviReferenceRenderer::_canvas_draw(
    const Image& source, double off_x, double off_y, double scale_x, double scale_y)
{
    Image image = source;
    if (std::abs(scale_x - 1) > 0.001 || std::abs(scale_y - 1) > 0.001) {
        const int target_w = std::max(1, round_int(image.width() * scale_x));
        const int target_h = std::max(1, round_int(image.height() * scale_y));
        // Changes below two pixels in both directions are dropped, which avoids resampling for an
        // invisible difference. A 200 by 300 image at 0.998 and 1.003 would become 200 by 301 and
        // stays as it is; at 0.996 and 1.006 it becomes 199 by 302 and is resized.
        if (std::abs(target_w - image.width()) >= 2 || std::abs(target_h - image.height()) >= 2) {
            image = _remove_dark_alpha_fringe(resize(image, target_w, target_h, ResampleFilter::bicubic));
        }
    }
    int x = round_int(_stage_anchor_x - _image_anchor_x(image) + off_x * motion_scale);
    // A negative off_y lifts the picture: stage height 400, image height 380 and an offset of -2
    // at motion scale 1 give y = 18.
    int y = static_cast<int>(stage_h - image.height() + off_y * motion_scale);
    // The outer max wins, so an image larger than the stage starts at 0 and loses its right or
    // lower part.
    x = std::max(0, std::min(stage_w - image.width(), x));
    y = std::max(0, std::min(stage_h - image.height(), y));

    const CanvasKey key{image.generation(), x, y};
    // The stage size is not in the key, so code that changes stage_w or stage_h must also reset
    // last_canvas_key_.
    if (last_canvas_key_ && *last_canvas_key_ == key && _image_anchors.count(image.generation())) {
        return last_canvas_;
    }
    Image canvas(stage_w, stage_h, Rgba{1, 1, 1, 0});
    alpha_composite(canvas, image, x, y);
    if (_image_anchors.count(image.generation())) {
        // Only prepared images keep their identity between calls; made-up images are new every time.
        last_canvas_key_ = key;
        last_canvas_ = canvas;
    }
    return canvas;
}

std::optional<Image> TaviReferenceRenderer::_entry_pose_canvas(
    const std::string& target, double t, const std::string& base)
{
    if (t >= kPoseEntryTransitionSeconds) {
        return std::nullopt;
    }
    const double progress = smoothstep(t / kPoseEntryTransitionSeconds);
    // Both poses are drawn at the same t. The second draw may replace the kept canvas, so the
    // first is held in its own Image.
    const Image base_canvas = _canvas_draw(_image_for_action(base, t));
    const Image target_canvas = _canvas_draw(_image_for_action(target, t));
    return _pose_switch_transition_images(base_canvas, target_canvas, progress, base, target);
}

std::optional<Image> TaviReferenceRenderer::_exit_pose_canvas(
    const std::string& source, double t, const std::string& target)
{
    // There is no upper time limit: from 1.62 seconds on, the quotient is past 1 and the finished
    // switch keeps being drawn, as next_change assumes.
    if (source != "typing" || t < kTypingExitStartSeconds) {
        return std::nullopt;
    }
    const double progress = smoothstep((t - kTypingExitStartSeconds) / kPoseExitTransitionSeconds);
    const Image source_canvas = _canvas_draw(_image_for_action(source, t));
    const Image target_canvas = _canvas_draw(_image_for_action(target, t));
    return _pose_switch_transition_images(source_canvas, target_canvas, progress, source, target);
}

void TaviReferenceRenderer::drop_unused_frames(const std::string& action)
{
    // Counted in pictures, not time: a transition draws two actions in turn and never counts as steady.
    constexpr int kSteadyPictures = 30;
    if (!cache_mapping_) {
        return;
    }
    // The first picture of an action only resets the count, so pages are released on its 31st
    // picture in a row.
    if (action != steady_action_) {
        steady_action_ = action;
        steady_pictures_ = 0;
        return;
    }
    // Equality rather than a minimum makes the release happen once per steady run.
    if (++steady_pictures_ == kSteadyPictures) {
        cache_mapping_->release_pages();
    }
}

RendererFrame TaviReferenceRenderer::render(const std::string& action, double t, double /*delta*/)
{
    // Comes before the early returns so that typing's switch pictures are counted too.
    drop_unused_frames(action);
    if (action == "typing") {
        if (auto entry = _entry_pose_canvas("typing", t, "look")) {
            return {*entry, 0, 0};
        }
        if (auto exit = _exit_pose_canvas("typing", t, "look")) {
            return {*exit, 0, 0};
        }
    }
    // An action no branch below recognises keeps "rest". Any change to these branches needs its
    // counterpart in next_change.
    Placement place{"rest"};
    if (action == "walk") {
        place.frames_from = "walk";
        if (_has_motion_frames("walk")) {
            // The sway takes the values -1, 0 and 1, and the lift is 1 or 2 units. Without motion
            // frames the still walk picture stays put.
            place.off_x = round_int(std::sin(4 * t));
            place.off_y = -round_int(1 + breath(t));
        }
    } else if (action == "happy_soft") {
        place.frames_from = "happy";
        place.off_y = -round_int(1 + breath(t));
    } else if (action == "settle_soft" || action == "shy_settle_soft") {
        place.frames_from = "breathe";
    } else if (action == "shy_soft") {
        place.frames_from = "shy";
        place.off_x = -round_int(1 + 0.5 * std::sin(2 * t));
        // Width and height move in opposite directions, so the picture narrows slightly as it
        // grows taller.
        place.scale_x = 1 - 0.004 * std::sin(1.2 * std::numbers::pi * t);
        place.scale_y = 1 + 0.006 * std::sin(1.2 * std::numbers::pi * t);
    } else if (action == "glance") {
        place.frames_from = "glance";
        place.off_x = round_int(0.8 * std::sin(1.6 * t));
    } else if (action == "wake_soft") {
        place.frames_from = "rest";
        // Rises from 98.5 percent of the height to full height in 0.45 seconds, the same limit
        // next_change uses.
        place.scale_y = 0.985 + 0.015 * smoothstep(t / 0.45);
    } else if (drawn_as_itself(action)) {
        place.frames_from = action;
    }
    const Image image = _image_for_action(place.frames_from, t);
    return {_canvas_draw(image, place.off_x, place.off_y, place.scale_x, place.scale_y), 0, 0};
}

// Follows the branches of render. An answer of t means the picture may change continuously, so it
// has to be drawn again right away; an absent value means it stays still.
std::optional<double> TaviReferenceRenderer::next_change(const std::string& action, double t) const
{
    // The moment the frame position of `frames_from` next steps; absent for a still.
    const auto next_position = [this, t](const std::string& frames_from) -> std::optional<double> {
        if (!_has_motion_frames(frames_from)) {
            return std::nullopt;
        }
        const double rate = frame_rate(frames_from);
        // At 20 frames a second, t = 0.52 is position 10.4, so the next step comes at 11 / 20 =
        // 0.55. If rounding puts that at or before t, t is returned.
        const double next = (std::floor(t * rate) + 1.0) / rate;
        return next > t ? next : t;
    };
    if (action == "typing") {
        if (t < kPoseEntryTransitionSeconds
            || (t >= kTypingExitStartSeconds && t < kTypingExitStartSeconds + kPoseExitTransitionSeconds)) {
            return t;
        }
        if (t < kTypingExitStartSeconds) {
            const std::optional<double> typing = next_position("typing");
            // The next step must not skip the start of the exit: at t = 1.47 the sequence would
            // step at 1.5, but 1.48 comes first.
            return typing ? std::min(*typing, kTypingExitStartSeconds) : kTypingExitStartSeconds;
        }
        // After the exit the look pose shows, cut from the finished switch of both sequences.
        const std::optional<double> typing = next_position("typing");
        const std::optional<double> look = next_position("look");
        if (typing && look) {
            return std::min(*typing, *look);
        }
        return typing ? typing : look;
    }
    if (action == "walk") {
        // With frames, the sway depends on t itself; without them, next_position finds no motion
        // either and the answer is absent.
        return _has_motion_frames("walk") ? std::optional<double>(t) : next_position("walk");
    }
    // Sway, stretch or blink's cross-fade alters these between frame steps, so the frame rate
    // alone would answer too late.
    if (action == "happy_soft" || action == "shy_soft" || action == "glance" || action == "blink") {
        return t;
    }
    if (action == "wake_soft") {
        return t < 0.45 ? std::optional<double>(t) : next_position("rest");
    }
    if (action == "settle_soft" || action == "shy_settle_soft") {
        return next_position("breathe");
    }
    if (drawn_as_itself(action)) {
        return next_position(action); // without a sequence of its own the action shows a still
    }
    return next_position("rest");
}

} // namespace velquin::render
