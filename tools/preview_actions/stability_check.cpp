/*
 * Judges how steadily a figure stands by measuring its ground row and leg column in each frame.
 * The measures of one action are folded into their extremes, and the spread between these is
 * compared with limits that grow with the figure size. The per-action results then feed a one-line
 * summary and a JSON report, which contains that summary. No state is kept between calls.
 */
#include "stability_check.hpp"

#include <algorithm>
#include <cmath>

namespace velquin::preview
{

namespace
{

// On the 0 to 255 alpha scale, about a quarter opaque; fainter pixels count neither for the ground
// row nor for the legs.
constexpr int kVisibleAlpha = 64;
constexpr double kLegBand = 0.30;

int visible_in_row(const render::Image& frame, int y)
{
    const std::uint8_t* row = frame.row(y);
    int count = 0;
    for (int x = 0; x < frame.width(); ++x) {
        // Pixels are four bytes with alpha last, hence the offset of 3.
        count += row[x * 4 + 3] >= kVisibleAlpha ? 1 : 0;
    }
    return count;
}

double rounded(double value)
{
    return std::round(value * 100.0) / 100.0;
}

} // namespace

std::optional<FootMeasure> measure_feet(const render::Image& frame, int figure_size)
{
    // A boot is many pixels wide at any size; a stray speck or a fringe pixel is not.
    const int min_run = std::max(2, figure_size / 40);
    // -1 marks "not found", because row 0 is a valid ground row. The scan runs upwards from the
    // bottom, so the first row with enough visible pixels is the lowest; at size 240 that takes 6,
    // anywhere in the row.
    int ground = -1;
    for (int y = frame.height() - 1; y >= 0; --y) {
        if (visible_in_row(frame, y) >= min_run) {
            ground = y;
            break;
        }
    }
    if (ground < 0) {
        return std::nullopt;
    }
    // The mass of the legs rather than the outermost pixels: the renderer aligns on the outer extent, so a speck
    // or a prop that widens the extent moves the legs, and this measure sees that.
    const int top = std::max(0, ground - static_cast<int>(std::lround(kLegBand * figure_size)));
    // The weight cannot stay zero: the band includes the ground row, which has at least two
    // visible pixels.
    double weight = 0.0;
    double sum = 0.0;
    for (int y = top; y <= ground; ++y) {
        const std::uint8_t* row = frame.row(y);
        for (int x = 0; x < frame.width(); ++x) {
            const int alpha = row[x * 4 + 3];
            if (alpha >= kVisibleAlpha) {
                weight += alpha;
                // Column centres, weighted by alpha: alpha 255 in column 10 and 85 in column 14
                // give (255 * 10.5 + 85 * 14.5) / 340 = 11.5.
                sum += alpha * (x + 0.5);
            }
        }
    }
    return FootMeasure{ground, sum / weight};
}

StabilityLimits stability_limits(int figure_size)
{
    // Horizontal first, then vertical. Size 200 allows 8 and 6 pixels; at size 60 the products 2.4
    // and 1.8 are both raised to 3.
    return {std::max(3.0, rounded(0.04 * figure_size)), std::max(3.0, rounded(0.03 * figure_size))};
}

ActionStability check_frames(
    const std::string& action, const std::vector<render::Image>& frames, int figure_size, StabilityLimits limits)
{
    ActionStability result;
    result.action = action;
    result.frames = static_cast<int>(frames.size());
    bool any = false;
    for (const auto& frame : frames) {
        const auto feet = measure_feet(frame, figure_size);
        if (!feet) {
            ++result.empty_frames;
            continue;
        }
        // The first visible frame seeds the extremes. Starting from the default 0 would turn
        // anchors of 100 and 102 into a drift of 102 instead of 2.
        if (!any) {
            result.min_anchor_x = result.max_anchor_x = feet->leg_anchor_x;
            result.min_ground_y = result.max_ground_y = feet->ground_y;
            any = true;
        }
        result.min_anchor_x = std::min(result.min_anchor_x, feet->leg_anchor_x);
        result.max_anchor_x = std::max(result.max_anchor_x, feet->leg_anchor_x);
        result.min_ground_y = std::min(result.min_ground_y, feet->ground_y);
        result.max_ground_y = std::max(result.max_ground_y, feet->ground_y);
    }
    // Total spread, not the step between neighbouring frames, so a slow slide counts in full.
    // Rounding comes before the comparison: 8.004 passes a limit of 8.
    result.horizontal_drift = rounded(result.max_anchor_x - result.min_anchor_x);
    result.vertical_drift = result.max_ground_y - result.min_ground_y;
    // A character that vanishes for a frame flickers on the desktop: as unsteady as one that jumps.
    result.stable = any && result.empty_frames == 0 && result.horizontal_drift <= limits.horizontal_px
        && result.vertical_drift <= limits.vertical_px;
    return result;
}

std::string stability_summary(const std::vector<ActionStability>& results)
{
    std::vector<std::string> unstable;
    for (const auto& result : results) {
        if (!result.stable) {
            unstable.push_back(result.action);
        }
    }
    // An empty result list also ends here and reports 0 actions as steady.
    if (unstable.empty()) {
        return std::to_string(results.size()) + " 个动作全部平稳";
    }
    std::string names;
    for (const auto& name : unstable) {
        names += (names.empty() ? "" : ", ") + name;
    }
    return std::to_string(unstable.size()) + " 个动作不稳: " + names;
}

nlohmann::ordered_json stability_report(const std::vector<ActionStability>& results,
    StabilityLimits limits,
    const std::string& renderer,
    int figure_size,
    double frames_per_second)
{
    nlohmann::ordered_json actions = nlohmann::ordered_json::object();
    bool all_stable = true;
    for (const auto& result : results) {
        all_stable = all_stable && result.stable;
        // Entries keep the order of `results`; a repeated action name would overwrite the earlier
        // entry. The inner pairs of numbers become two-element arrays, minimum first. They are
        // rounded separately from the drift, so their difference can deviate from it by 0.01.
        actions[result.action] = {
            {"verdict", result.stable ? "平稳" : "不稳"},
            {"stable", result.stable},
            {"frames", result.frames},
            {"empty_frames", result.empty_frames},
            {"leg_anchor_drift_x_px", result.horizontal_drift},
            {"ground_drift_y_px", result.vertical_drift},
            {"leg_anchor_x_px", {rounded(result.min_anchor_x), rounded(result.max_anchor_x)}},
            {"ground_y_px", {result.min_ground_y, result.max_ground_y}},
        };
    }
    return {
        {"renderer", renderer},
        {"size", figure_size},
        {"frames_per_second", frames_per_second},
        {"limits", {{"leg_anchor_drift_x_px", limits.horizontal_px}, {"ground_drift_y_px", limits.vertical_px}}},
        {"stable", all_stable},
        {"summary", stability_summary(results)},
        {"actions", actions},
    };
}

} // namespace velquin::preview
