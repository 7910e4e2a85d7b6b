#include "render/image_transition.hpp"

#include "common/numbers.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/resample.hpp"

#include <cmath>
#include <stdexcept>

namespace velquin::render
{

Image _pose_switch_transition_images(const Image& previous,
    const Image& next,
    double progress,
    std::optional<std::string_view> previous_action,
    std::optional<std::string_view> next_action)
{
    progress = clamp(progress, 0.0, 1.0);
    const Image& shown = progress < 0.5 ? previous : next;
    const double arc = std::sin(M_PI * progress);
    constexpr double distance = 1.0;
    const bool sleeping = previous_action.value_or("") == "sleep" || next_action.value_or("") == "sleep";
    const double direction = sleeping ? 1.0 : -1.0;
    return _shift_rgba_canvas(shown, static_cast<int>(truncate(round_half_even(direction * distance * arc))));
}

Image _blend_transition_images(const Image& previous, const Image& next, double alpha, bool masked)
{
    if (previous.width() != next.width() || previous.height() != next.height()) {
        throw std::invalid_argument("transition images differ in size");
    }
    alpha = clamp(alpha, 0.0, 1.0);
    if (alpha <= 0.0) {
        return previous;
    }
    if (alpha >= 1.0) {
        return next;
    }
    if (!masked) {
        return _remove_dark_alpha_fringe(blend(previous, next, alpha));
    }
    GrayImage change = value_map(grey(difference(previous, next)),
        [](int v) { return v < 8 ? 0 : std::min(255, static_cast<int>(truncate((v - 8) * 3.2))); });
    change = gaussian_blur(change, 1.1);
    change = value_map(change, [alpha](int v) { return static_cast<int>(truncate(clamp(v, 0, 255) * alpha)); });
    Image out = composite(next, previous, change);

    const GrayImage previous_present = alpha_mask_at_least(previous, 24);
    const GrayImage next_present = alpha_mask_at_least(next, 24);
    const GrayImage previous_only = subtract(previous_present, next_present);
    const GrayImage next_only = subtract(next_present, previous_present);
    const Image transparent(previous.width(), previous.height());
    if (alpha < 0.5) {
        out = composite(previous, out, previous_only);
        out = composite(transparent, out, next_only);
    } else {
        out = composite(transparent, out, previous_only);
        out = composite(next, out, next_only);
    }
    return _remove_dark_alpha_fringe(out);
}

} // namespace velquin::render
