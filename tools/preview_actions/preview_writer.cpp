/*
 * Plays the character's motions and writes four PNG sheets, an animated GIF and, on request, a
 * stability report. write_previews plays each action once and shares that clip between the action
 * sheet, the GIF and the check; the sequence, chat and transition sheets play their own clips
 * through the same renderer. A base sheet measured from the rest picture gives the sheets a common
 * guide and scale. Files are written one after another, so a failure midway leaves the earlier
 * ones on disk.
 */
#include "preview_writer.hpp"

#include "common/atomic_file.hpp"
#include "gif_writer.hpp"
#include "motion_clip.hpp"
#include "preview_content.hpp"
#include "render/transitions.hpp"
#include "sheet_painter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace velquin::preview
{

namespace
{

constexpr double kActionFps = 20.0; // finer than every pose's frame rate but wave's, enough to catch a jump
constexpr double kSequenceFps = 10.0;
constexpr double kTransitionFps = 50.0;
constexpr int kFramesPerActionRow = 8;
// Should divide 100 evenly, because the encoder takes the delay in whole centiseconds: 10 fps
// gives 10. Together with kGifSeconds it makes 50 frames.
constexpr int kGifFps = 10;
constexpr double kGifSeconds = 5.0;
constexpr int kGifColumns = 5;

// `pattern` must take exactly one double; text beyond 47 bytes is cut off.
std::string format(const char* pattern, double value)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// `stability` is filled only when the check was asked for, and the painters leave out badge and
// warning without it.
struct ActionPreview {
    PlayableAction action;
    MotionClip clip;
    std::optional<ActionStability> stability;
};

// The planned length, not the time of the last frame: one step of 2 s at 20 fps ends with a frame
// at 1.95 s.
double clip_seconds(const MotionClip& clip)
{
    return total_seconds(clip.steps);
}

/// Scale that makes a stage `stage_h` pixels high about `target` pixels high on a sheet, never enlarging.
double fit_scale(int stage_h, double target)
{
    // A stage 300 pixels high with a target of 150 gives 0.5, one of 100 stays at 1. The first
    // test avoids dividing by zero.
    return stage_h <= 0 ? 1.0 : std::min(1.0, target / stage_h);
}

// An unstable result with drifts 1.24 and 3 and two blank frames reads "不稳 · 横 1.2 / 竖 3 px · 2
// 帧空白".
std::string check_badge(const ActionStability& result)
{
    std::string badge = result.stable ? "平稳" : "不稳";
    badge += format(" · 横 %.1f", result.horizontal_drift) + format(" / 竖 %.0f px", result.vertical_drift);
    if (result.empty_frames > 0) {
        badge += " · " + std::to_string(result.empty_frames) + " 帧空白";
    }
    return badge;
}

std::string held_text(const PlayableAction& action)
{
    const double seconds = total_seconds(action.steps);
    return action_word(action.name) + " · " + seconds_text(seconds) + (action.inside_sequence ? " · 组合内" : "");
}

QImage action_sheet(const std::vector<ActionPreview>& previews, const PreviewSettings& settings, const Sheet& base)
{
    Sheet sheet = base;
    sheet.title = "动作预览";
    sheet.subtitle = "渲染器 " + settings.renderer_name + " · 尺寸 " + std::to_string(settings.size) + " · "
        + std::to_string(previews.size())
        + " 个可直接播放的动作，从站姿切入，按时间从左到右；虚线是站姿的地面线和脚的位置";
    for (const auto& preview : previews) {
        SheetRow row{preview.action.name, held_text(preview.action), "", BadgeTone::note, {}};
        if (preview.stability) {
            row.badge = check_badge(*preview.stability);
            row.tone = preview.stability->stable ? BadgeTone::good : BadgeTone::bad;
        }
        const double seconds = clip_seconds(preview.clip);
        for (int i = 0; i < kFramesPerActionRow; ++i) {
            // Divides by the number of cells, so the last one lies before the end: a 4 s clip is
            // sampled at 0, 0.5 and so on to 3.5. The caption shows the time of the frame found,
            // and a clip with fewer than eight frames repeats pictures.
            const double t = seconds * i / kFramesPerActionRow;
            const ClipFrame& frame = frame_at(preview.clip, t);
            row.cells.push_back({frame.image, format("%.2f 秒", frame.time)});
        }
        sheet.rows.push_back(std::move(row));
    }
    return paint_sheet(sheet);
}

std::vector<QImage> action_gif_frames(const std::vector<ActionPreview>& previews, const PreviewSettings& settings)
{
    // The tallest first frame sets one scale for the whole grid, so the figures keep their sizes
    // relative to each other.
    int stage_h = 1;
    for (const auto& preview : previews) {
        stage_h = std::max(stage_h, preview.clip.frames.front().image.height());
    }
    const double scale = fit_scale(stage_h, 118.0);
    const std::string title = "动作动图 · " + settings.renderer_name + " · 尺寸 " + std::to_string(settings.size);
    std::vector<QImage> frames;
    const int count = static_cast<int>(kGifSeconds * kGifFps);
    for (int k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / kGifFps;
        std::vector<GridCell> cells;
        for (const auto& preview : previews) {
            const double length = std::max(clip_seconds(preview.clip), 0.1);
            // Each action repeats at its own length: one of 2 s shows its 0.5 s picture at t =
            // 4.5. One longer than the GIF is cut off when the GIF starts over. The minimum of 0.1
            // keeps the divisor of fmod above zero.
            const ClipFrame& frame = frame_at(preview.clip, std::fmod(t, length));
            const bool warning = preview.stability && !preview.stability->stable;
            cells.push_back({frame.image, preview.action.name, action_word(preview.action.name), warning});
        }
        frames.push_back(paint_grid_frame(title, cells, kGifColumns, scale));
    }
    return frames;
}

std::string step_caption(const Step& step)
{
    return (step.caption ? *step.caption : step.action) + " " + seconds_text(step.seconds);
}

/// One row per motion, one cell per step: the picture halfway through the step, after its transition settled.
QImage step_sheet(render::PetRenderer& renderer,
    const std::vector<NamedMotion>& motions,
    const std::string& title,
    const std::string& subtitle,
    const Sheet& base)
{
    Sheet sheet = base;
    sheet.title = title;
    sheet.subtitle = subtitle;
    for (const auto& motion : motions) {
        // The whole motion is played although one picture per step is kept, because the blend into
        // a step depends on what was on screen before it.
        const MotionClip clip = play_steps(renderer, "rest", motion.steps, kSequenceFps);
        SheetRow row{motion.title, motion.subtitle, "", BadgeTone::note, {}};
        for (std::size_t i = 0; i < motion.steps.size(); ++i) {
            // play_steps records one start per step, so both lists share the index. A step that
            // starts at 1.2 s and lasts 0.8 s is shown at 1.6 s.
            const double middle = clip.step_starts[i] + motion.steps[i].seconds / 2;
            row.cells.push_back({frame_at(clip, middle).image, step_caption(motion.steps[i])});
        }
        sheet.rows.push_back(std::move(row));
    }
    return paint_sheet(sheet);
}

std::string transition_kind(const std::string& from, const std::string& to)
{
    const double seconds = render::_visual_transition_seconds(from, to);
    // Without a duration there is no blend to name, so this test comes before the question of
    // which kind it is.
    if (seconds <= 0) {
        return "直接切换";
    }
    const std::string kind = render::_use_pose_switch_transition(from, to) ? "姿势切换" : "淡入淡出";
    return kind + " " + seconds_text(seconds);
}

QImage transition_sheet(render::PetRenderer& renderer, const Sheet& base)
{
    Sheet sheet = base;
    sheet.card_columns = 2;
    sheet.cell_scale = base.cell_scale * 0.7;
    sheet.title = "动作切换预览";
    sheet.subtitle = "从站姿进入每个动作，以及组合动作和聊天动作里出现的每一次切换；第一格是切换前的画面";
    constexpr int kSteps = 6;
    for (const auto& [from, to] : transition_pairs()) {
        const double duration = render::_visual_transition_seconds(from, to);
        // Past the end by one step so the settled picture shows too; a direct switch still gets a short strip.
        const double window = std::max(duration, 0.1) * (kSteps + 1) / kSteps;
        // The first step lasts exactly one frame, so the front frame shows `from` before the
        // change and `step_starts[1]` is the moment of the change.
        const MotionClip clip = play_steps(
            renderer, from, {{from, 1.0 / kTransitionFps, std::nullopt}, {to, window, std::nullopt}}, kTransitionFps);
        SheetRow row{from + " → " + to,
            action_word(from) + " → " + action_word(to),
            transition_kind(from, to),
            BadgeTone::note,
            {}};
        row.cells.push_back({clip.frames.front().image, "切换前"});
        const double start = clip.step_starts[1];
        for (int i = 0; i <= kSteps; ++i) {
            // The divisor cancels the extra step in `window`: a 0.3 s change has a window of 0.35
            // s and cells at 0, 0.05 and so on to 0.3. The caption gives this offset, while the
            // picture is the last frame at or before it, so +0.05 shows the frame at 0.04.
            const double offset = window * i / (kSteps + 1);
            row.cells.push_back({frame_at(clip, start + offset).image, format("+%.2f 秒", offset)});
        }
        sheet.rows.push_back(std::move(row));
    }
    return paint_sheet(sheet);
}

std::string write_file(const std::string& folder, const char* name, const std::string& bytes)
{
    std::string path = (fs::path(folder) / name).string();
    atomic_write(path, bytes, std::string(".") + name + ".part");
    return path;
}

} // namespace

PreviewOutput write_previews(render::PetRenderer& renderer, const PreviewSettings& settings, const std::string& folder)
{
    const StabilityLimits limits = stability_limits(settings.size);
    std::vector<ActionPreview> previews;
    for (auto& action : playable_actions()) {
        MotionClip clip = play_steps(renderer, "rest", action.steps, kActionFps);
        std::optional<ActionStability> stability;
        if (settings.check) {
            // The check takes bare pictures, so they are gathered from the clip, which is needed
            // again for the sheet and the GIF.
            std::vector<render::Image> images;
            for (const auto& frame : clip.frames) {
                images.push_back(frame.image);
            }
            stability = check_frames(action.name, images, settings.size, limits);
        }
        // Moves the action and the clip away, so it has to follow the check, which still reads
        // both.
        previews.push_back({std::move(action), std::move(clip), std::move(stability)});
    }

    Sheet base;
    const render::Image rest = renderer.render("rest", 0.0, 0.0).image;
    // When no feet can be measured, the guide keeps its default and the sheets are still written.
    if (const auto feet = measure_feet(rest, settings.size)) {
        base.guide = StandGuide{feet->ground_y, feet->leg_anchor_x};
    }
    base.cell_scale = fit_scale(rest.height(), 150.0);

    PreviewOutput output;
    output.action_sheet = write_file(folder, ACTION_SHEET_FILE, png_bytes(action_sheet(previews, settings, base)));
    output.action_gif =
        write_file(folder, ACTION_GIF_FILE, encode_animated_gif(action_gif_frames(previews, settings), 100 / kGifFps));
    // The subtitle names the three manual rows in fixed text, so it has to change along with the
    // manual sequence table.
    output.sequence_sheet = write_file(folder,
        SEQUENCE_SHEET_FILE,
        png_bytes(step_sheet(renderer,
            sequence_motions(),
            "组合动作预览",
            "每个组合动作一行，每一步取这一步中间的画面；最后三行是直接播放 wave、sleep、happy 时的手动组合",
            base)));
    output.chat_sheet = write_file(folder,
        CHAT_SHEET_FILE,
        png_bytes(step_sheet(renderer,
            chat_motions(),
            "聊天动作预览",
            "等待回复时和显示回复时的动作，每一步取中间的画面；步骤相同的反应合在一行",
            base)));
    output.transition_sheet = write_file(folder, TRANSITION_SHEET_FILE, png_bytes(transition_sheet(renderer, base)));
    if (settings.check) {
        // The same flag filled `stability` in the first loop, so each dereference finds a value.
        // Results keep the order of playable_actions.
        for (const auto& preview : previews) {
            output.stability.push_back(*preview.stability);
        }
        // Gets the limits and frame rate that the check really used, so the report describes its
        // own measurement.
        const auto report =
            stability_report(output.stability, limits, settings.renderer_name, settings.size, kActionFps);
        output.check_file = write_file(folder, CHECK_FILE, report.dump(2) + "\n");
    }
    return output;
}

} // namespace velquin::preview
