/*
 * Loads picture runs for named actions from one folder, puts each picture on a transparent stage,
 * and answers which stage shows at a given time and when that changes. Construction settles the
 * folder, reads an optional animation.json, fills action_frames from it or else from file names,
 * and builds stages_ last. stages_ mirrors action_frames list for list and index for index, so
 * whatever alters one must rebuild the other. render picks a list through _get_frames and an entry
 * through _frame_index; next_change repeats the same timing rules, so the two have to change
 * together.
 */
#include "render/sequence_renderer.hpp"

#include "common/console.hpp"
#include "common/number_text.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"
#include "render/asset_folder.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/png_io.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace velquin::render
{

namespace
{

// Cut out of file names when the action is read from them, so "girlfriend_q_walk_3" belongs to
// "walk".
constexpr const char* kPrefix = "girlfriend_q_";
// Seconds an entry shows when it gives no duration.
constexpr double kDefaultDuration = 0.1;

// An entry without a file yields an empty string, which the loader skips. The type was already
// checked by checked_actions.
std::string entry_file(const json_io::Json& entry)
{
    return entry.contains("file") ? entry["file"].get<std::string>() : std::string();
}

// Zero and negative numbers pass the type check, so callers test the summed total before dividing
// time by it.
double entry_duration(const json_io::Json& entry)
{
    return entry.contains("duration") ? entry["duration"].get<double>() : kDefaultDuration;
}

/// How long one pass over a timed action's entries takes.
double cycle_duration(const json_io::Json& entries)
{
    // Entries of 0.2, no duration and 0.3 add up to 0.6 seconds.
    double total = 0.0;
    for (const auto& entry : entries) {
        total += entry_duration(entry);
    }
    return total;
}

/// The description's `actions` object, checked so that rendering can rely on its shape.
json_io::Json checked_actions(const json_io::Json& description)
{
    if (!description.is_object()) {
        throw std::runtime_error("animation.json: the top level must be an object");
    }
    // A description without actions is no error: the empty object sends the constructor on to the
    // file names.
    if (!description.contains("actions")) {
        return json_io::Json::object();
    }
    const json_io::Json& actions = description["actions"];
    if (!actions.is_object()) {
        throw std::runtime_error("animation.json: 'actions' must be an object");
    }
    // The checks run from the outside in, so each level is known to be a list or object before its
    // parts are looked up. The messages carry the action's name to lead a pack's maker to the
    // spot.
    for (const auto& [name, entries] : actions.items()) {
        if (!entries.is_array()) {
            throw std::runtime_error("animation.json: the frames of '" + name + "' must be a list");
        }
        for (const auto& entry : entries) {
            if (!entry.is_object()) {
                throw std::runtime_error("animation.json: every frame of '" + name + "' must be an object");
            }
            if (entry.contains("file") && !entry["file"].is_string()) {
                throw std::runtime_error("animation.json: a 'file' of '" + name + "' is not a string");
            }
            if (entry.contains("duration") && !entry["duration"].is_number()) {
                throw std::runtime_error("animation.json: a 'duration' of '" + name + "' is not a number");
            }
        }
    }
    return actions;
}

} // namespace

// Consulted only after the action's own frames were not found, so a row's mention of its own
// action cannot match at that point: "wink" with frames of its own shows them although its row
// starts with "blink".
const std::vector<std::pair<std::string, std::vector<std::string>>>& SequenceFrameRenderer::FALLBACKS()
{
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"look", {"look", "idle", "rest"}},
        {"glance", {"look", "idle", "rest"}},
        {"rest", {"rest", "idle", "look"}},
        {"idle", {"idle", "rest", "look"}},
        {"blink", {"blink", "idle", "look"}},
        {"wink", {"blink", "wink", "wave", "look"}},
        {"wave", {"wave", "look"}},
        {"walk", {"walk", "wave", "rest"}},
        {"typing", {"typing", "rest", "look"}},
        {"mouse_watch", {"look", "idle", "rest"}},
        {"edge_peek", {"look", "idle", "rest"}},
        {"sleep", {"sleep", "rest", "idle"}},
        {"stretch", {"stretch", "wave", "look"}},
    };
    return table;
}

// A given folder wins outright. Otherwise the optimized folder is taken only if it holds a PNG;
// the plain one is returned unchecked, and available or the constructor finds out whether it is
// usable.
fs::path SequenceFrameRenderer::resolve_folder(
    const std::optional<std::string>& source_dir, const std::string& program_folder)
{
    if (auto given = given_asset_folder(source_dir)) {
        return *given;
    }
    const fs::path assets = fs::path(program_folder) / "assets";
    return holds_png(assets / "source_optimized") ? assets / "source_optimized" : assets / "source";
}

bool SequenceFrameRenderer::available(const std::optional<std::string>& source_dir, const std::string& program_folder)
{
    return holds_png(resolve_folder(source_dir, program_folder));
}

SequenceFrameRenderer::SequenceFrameRenderer(
    int base_height_, const std::optional<std::string>& source_dir_, const std::string& program_folder)
    : base_height(base_height_)
    , source_dir(resolve_folder(source_dir_, program_folder))
    , anim_config(json_io::Json::object())
{
    const fs::path description = source_dir / "animation.json";
    if (file_exists(description)) {
        anim_config = checked_actions(json_io::read_file(description.string(), file_limit::PACK_DESCRIPTION));
    }
    if (!anim_config.empty()) {
        load_from_description();
    }
    // Also reached when a description exists but none of its pictures loaded. anim_config keeps
    // its entries then, so an action found by file name that it also lists is still timed by them.
    if (action_frames.empty()) {
        load_from_file_names();
    }
    // Past this point there is at least one list and none is empty, which the front() in
    // _get_frames and the count - 1 in _frame_index rely on.
    if (action_frames.empty()) {
        throw std::runtime_error("未找到可用的角色素材：" + source_dir.string());
    }
    build_stages(1.0);
}

void SequenceFrameRenderer::scale_layout_from(const Renderer& logical, double ratio)
{
    // The cast gives null for another kind of renderer, and each stage is then computed afresh for
    // the ratio.
    build_stages(ratio, dynamic_cast<const SequenceFrameRenderer*>(&logical));
}

void SequenceFrameRenderer::build_stages(double pixel_ratio, const SequenceFrameRenderer* logical)
{
    // The logical renderer's stages, scaled, when it loaded the same frames (it always has, unless a file changed
    // in between).
    const auto known = [&](std::size_t list, std::size_t index) {
        // The order matters: the null test and the outer size test must come before stages_[list]
        // is touched.
        return logical && logical->stages_.size() == action_frames.size()
            && logical->stages_[list].size() == action_frames[list].second.size()
            && index < logical->stages_[list].size();
    };
    stages_.clear();
    // Entries that share a picture share its stage too.
    std::map<const std::uint8_t*, Image> built;
    for (std::size_t list = 0; list < action_frames.size(); ++list) {
        const std::vector<Image>& frames = action_frames[list].second;
        std::vector<Image> stages;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            const Image& frame = frames[index];
            // Pixel addresses can serve as keys because action_frames holds the images unchanged
            // during the loop, so no address is freed and reused.
            if (const auto same = built.find(frame.data()); same != built.end()) {
                stages.push_back(same->second);
                continue;
            }
            const auto [stage_w, stage_h] = known(list, index)
                ? scaled_stage(
                    {logical->stages_[list][index].width(), logical->stages_[list][index].height()}, pixel_ratio)
                : _build_stage(frame.width(), frame.height(), pixel_ratio);
            Image stage(stage_w, stage_h, {1, 1, 1, 0});
            // Centred across and standing on the bottom edge: a 60 by 100 frame on a 101 by 120
            // stage goes to x 20, y 20, with the odd pixel left on the right.
            masked_paste_self(stage, frame, (stage_w - frame.width()) / 2, stage_h - frame.height());
            built.emplace(frame.data(), stage);
            stages.push_back(stage);
        }
        stages_.push_back(std::move(stages));
    }
}

std::optional<Image> SequenceFrameRenderer::decoded_frame(const fs::path& path)
{
    // A file that failed once is neither decoded nor reported again, even when the file name
    // loader meets it after the description loader.
    if (broken_files_.count(path.string())) {
        return std::nullopt;
    }
    try {
        return decode_png(path);
    } catch (const std::runtime_error& error) {
        broken_files_.insert(path.string());
        console::info(std::string("[启动信息] 跳过损坏的帧图片（其余照常加载）：") + error.what());
        return std::nullopt;
    }
}

void SequenceFrameRenderer::load_from_description()
{
    // A picture that many entries name is decoded and scaled once; the entries share its pixels, so loading grows
    // with the pack's pictures, not with its entries.
    std::map<std::string, std::optional<Image>> prepared;
    for (const auto& [action, entries] : anim_config.items()) {
        std::vector<Image> frames;
        for (const auto& entry : entries) {
            const std::string file = entry_file(entry);
            // Such an entry adds no frame, yet its duration still counts in the action's timing.
            if (file.empty()) {
                continue;
            }
            const fs::path path = source_dir / file;
            auto known = prepared.find(path.string());
            if (known == prepared.end()) {
                std::optional<Image> frame;
                if (file_exists(path)) {
                    // Neither cleaned nor cropped: the frames keep the drawing frame they were made in.
                    if (auto decoded = decoded_frame(path)) {
                        frame = _resize_height(*decoded, base_height);
                    }
                }
                // A missing or broken file is stored as an absent picture, so later entries naming
                // it do not try again.
                known = prepared.emplace(path.string(), std::move(frame)).first;
            }
            if (known->second) {
                frames.push_back(*known->second);
            }
        }
        // An action with no loaded frame is left out, so _get_frames goes to its fallbacks for it.
        if (!frames.empty()) {
            action_frames.emplace_back(action, std::move(frames));
        }
    }
}

void SequenceFrameRenderer::load_from_file_names()
{
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, an unreadable folder ends the loop instead of throwing; the constructor
    // then reports that no frames were found.
    for (fs::directory_iterator it(source_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".png" && file_exists(it->path())) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified. Sorting fixes the order of the actions, and with it the list
    // used as the last resort.
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, std::vector<std::pair<unsigned long long, Image>>>> numbered;
    for (const fs::path& path : files) {
        const std::string stem = path.stem().string();
        const std::size_t cut = stem.rfind('_');
        // The number follows the last underscore: "walk_12" is cut at 4 and gives 12, while
        // "portrait" has no underscore and is skipped.
        const std::optional<unsigned long long> number =
            cut == std::string::npos ? std::nullopt : parse_digits_saturating(std::string_view(stem).substr(cut + 1));
        if (!number) {
            continue;
        }
        const std::string action = text::replace_all(std::string_view(stem).substr(0, cut), kPrefix, "");
        const auto decoded = decoded_frame(path);
        if (!decoded) {
            continue;
        }
        // Cropped before scaling, unlike the described frames, so empty margins take no share of
        // base_height.
        Image frame = _resize_height(_crop_non_empty_area(*decoded), base_height);
        auto slot = std::find_if(numbered.begin(), numbered.end(), [&](const auto& a) { return a.first == action; });
        if (slot == numbered.end()) {
            numbered.emplace_back(action, std::vector<std::pair<unsigned long long, Image>>{});
            // Looked up again because emplace_back may have moved the elements and invalidated the
            // iterator.
            slot = std::prev(numbered.end());
        }
        slot->second.emplace_back(*number, std::move(frame));
    }
    for (auto& [action, frames] : numbered) {
        // Path order puts walk_10 before walk_2; the numbers put 2 first. Equal numbers, as in
        // walk_01 and walk_1, keep their path order.
        std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Image> ordered;
        for (auto& [number, frame] : frames) {
            ordered.push_back(std::move(frame));
        }
        action_frames.emplace_back(action, std::move(ordered));
    }
}

// The pointer leads into action_frames and holds only while that vector is unchanged.
const std::vector<Image>* SequenceFrameRenderer::frames_of(const std::string& action) const
{
    for (const auto& [name, frames] : action_frames) {
        if (name == action) {
            return &frames;
        }
    }
    return nullptr;
}

const std::vector<Image>& SequenceFrameRenderer::_get_frames(const std::string& action) const
{
    if (const auto* own = frames_of(action)) {
        return *own;
    }
    for (const auto& [name, tried] : FALLBACKS()) {
        if (name != action) {
            continue;
        }
        for (const std::string& candidate : tried) {
            if (const auto* frames = frames_of(candidate)) {
                return *frames;
            }
        }
    }
    // Reached by names without a row and by rows in which no candidate has frames.
    return action_frames.front().second;
}

std::size_t SequenceFrameRenderer::_frame_index(const std::string& action, double t) const
{
    const std::size_t count = _get_frames(action).size();
    if (anim_config.contains(action)) {
        const json_io::Json& entries = anim_config[action];
        const double total = cycle_duration(entries);
        // Written as a negation so that NaN is caught along with zero and negative totals.
        if (!(total > 0.0)) {
            return 0;
        }
        const double elapsed = floor_mod(t, total);
        std::size_t index = 0;
        double running = 0.0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            running += entry_duration(entries[i]);
            // For durations 0.1, 0.3 and 0.2 and an elapsed 0.25, the sums 0.1 and 0.4 select
            // index 1. The strict comparison gives an entry's exact end to the next one; if
            // rounding lets no sum exceed elapsed, index 0 stands.
            if (running > elapsed) {
                index = i;
                break;
            }
        }
        // Skipped files still count as entries; only now is the index held to the frames that loaded.
        return std::min(index, count - 1);
    }
    // Six frames a second: t = 1.5 with 4 frames is tick 9, so index 1. t must not be negative,
    // since fmod keeps the sign.
    const double ticks = std::trunc(t * 6.0);
    return static_cast<std::size_t>(std::fmod(ticks, static_cast<double>(count)));
}

std::optional<double> SequenceFrameRenderer::next_change(const std::string& action, double t) const
{
    const std::size_t count = _get_frames(action).size();
    if (count <= 1) {
        return std::nullopt;
    }
    if (anim_config.contains(action)) {
        const json_io::Json& entries = anim_config[action];
        const double total = cycle_duration(entries);
        if (!(total > 0.0)) {
            return std::nullopt;
        }
        // The end of the entry that holds `t`: the next entry (or the loop's start) may show another frame.
        const double elapsed = floor_mod(t, total);
        double running = 0.0;
        for (const auto& entry : entries) {
            running += entry_duration(entry);
            if (running > elapsed) {
                // With durations 0.1, 0.3 and 0.2, t = 0.85 lies 0.25 into the second pass and its
                // entry ends at 0.4, giving 1.0 less a hair. max keeps the subtraction from
                // answering before t.
                return std::max(t, t + (running - elapsed) - 1e-9);
            }
        }
        // Only rounding leads here; answering t asks for a new look at once.
        return t;
    }
    return std::max(t, (std::trunc(t * 6.0) + 1.0) / 6.0 - 1e-9);
}

RendererFrame SequenceFrameRenderer::render(const std::string& action, double t, double /*delta*/)
{
    const std::vector<Image>& frames = _get_frames(action);
    // Must leave before _frame_index, where a count of zero would wrap in count - 1 or make fmod
    // divide by zero.
    if (frames.empty()) {
        return {Image(72, 72, {1, 1, 1, 0}), 0, 0};
    }
    // _get_frames returns a reference into action_frames, so comparing addresses finds the list's
    // position, even when it was chosen as a fallback for another name.
    const std::size_t list = static_cast<std::size_t>(
        std::find_if(action_frames.begin(), action_frames.end(), [&](const auto& a) { return &a.second == &frames; })
        - action_frames.begin());
    return {stages_[list][_frame_index(action, t)], 0, 0};
}

} // namespace velquin::render
