/*
 * Turns a folder of PNG character pictures into cleaned, scaled images aligned on a body centre
 * line, and computes a stage large enough to hold them. The constructor drives the work: it picks
 * a base picture, resolves each action of the alias table to a set of files, merges equal sets of
 * equal height into one job, then fills the jobs from the frame cache or by decoding on several
 * threads. Actions refer to jobs by index, so the job list may grow but must not be reordered.
 * Measured centre lines go into one map keyed by image generation, written under a mutex during
 * loading and read afterwards to size the stage.
 */
#include "render/tavi_renderer.hpp"

#include "common/console.hpp"
#include "common/number_text.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/png_io.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace velquin::render
{

namespace
{

// Opens the detailed message below, and is thrown alone when the base picture vanishes between the
// search and the load.
constexpr const char* kNoPictures = "找不到可用的tavi角色图片";

// The error_code overload makes a missing or unreadable path count as "no file" instead of
// throwing a filesystem exception.
bool is_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

std::string TaviReferenceRenderer::missing_pictures_message(const std::string& folder)
{
    std::string names;
    for (const auto& name : DEFAULT_FILES()) {
        // The separator goes in front of each name but the first, so the list has none at either
        // end. Building it from DEFAULT_FILES keeps the message in step with that list.
        names += (names.empty() ? "" : "、") + name;
    }
    return std::string(kNoPictures) + "：" + folder
        + " 里需要 idle.png（或 rest.png、neutral.png，也可以放在 poses 文件夹里），或基础图片 " + names + " 之一";
}

// Order carries meaning twice: the constructor takes the first existing file as the base picture,
// and available() leaves out the last entry. A new file therefore belongs before the wink
// reference, which has to stay last.
const std::vector<std::string>& TaviReferenceRenderer::DEFAULT_FILES()
{
    static const std::vector<std::string> files = {
        "optimized_detail_no_black_edge_same_size.png",
        "optimized_detail_no_black_edge_2x.png",
        "optimized_detail_clean_same_size.png",
        "optimized_detail_clean_2x.png",
        "reference_full_walk.png",
        "reference_full_wink.png",
    };
    return files;
}

// Within a row, earlier pose names win. Row order fixes the order of the jobs, and with it the
// cache key and which error is reported first. _prepare_jobs looks rows up again by action name,
// so each action needs exactly one row. An action with no match, such as "wink" without blink or
// happy pictures, gets no pose image.
const std::vector<std::pair<std::string, std::vector<std::string>>>& TaviReferenceRenderer::POSE_ALIASES()
{
    static const std::vector<std::pair<std::string, std::vector<std::string>>> aliases = {
        {"rest", {"idle", "rest", "neutral"}},
        {"look", {"look", "idle", "rest", "neutral"}},
        {"breathe", {"breathe", "idle", "rest", "neutral"}},
        {"glance", {"look", "idle", "rest"}},
        {"nod", {"nod", "look", "idle", "rest"}},
        {"shake", {"shake", "look", "idle", "rest"}},
        {"curious", {"curious", "look", "idle", "rest"}},
        {"listen", {"listen", "look", "idle"}},
        {"happy", {"happy", "smile", "idle"}},
        {"happy_soft", {"happy", "smile", "idle"}},
        {"settle_soft", {"happy", "smile", "idle"}},
        {"shy", {"shy", "happy", "smile", "idle"}},
        {"shy_soft", {"shy", "happy", "smile", "idle"}},
        {"shy_settle_soft", {"shy", "happy", "smile", "idle"}},
        {"blink", {"blink_seq", "blink", "idle", "look"}},
        {"wink", {"blink", "happy"}},
        {"wave", {"wave", "happy", "idle"}},
        {"walk", {"walk", "idle", "rest"}},
        {"typing", {"talk", "look"}},
        {"talk", {"talk", "talk_1", "happy", "look"}},
        {"drag", {"drag", "surprised", "look"}},
        {"mouse_watch", {"look", "idle", "rest"}},
        {"edge_peek", {"look", "idle", "rest"}},
        {"sleep", {"sleep", "idle", "rest"}},
        {"stretch", {"stretch", "wave", "happy", "idle"}},
    };
    return aliases;
}

// The factor applies to the target height before loading, so "stretch" at a base height of 200 is
// prepared at 224 pixels and cannot share a job with the same files at 200.
double TaviReferenceRenderer::POSE_HEIGHT_MULTIPLIER(const std::string& action)
{
    return action == "stretch" ? 1.12 : 1.0;
}

std::string TaviReferenceRenderer::resolve_folder(
    const std::optional<std::string>& tavi_dir, const std::string& program_folder)
{
    if (!tavi_dir || tavi_dir->empty()) {
        return (fs::path(program_folder) / "tavi").string();
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(*tavi_dir, ec);
    // If the absolute path cannot be determined, the path is kept as given. Normalising is purely
    // textual: "a/../b" becomes "b" without following symbolic links.
    return (ec ? fs::path(*tavi_dir) : absolute).lexically_normal().string();
}

bool TaviReferenceRenderer::available(const std::optional<std::string>& tavi_dir, const std::string& program_folder)
{
    const fs::path root = resolve_folder(tavi_dir, program_folder);
    const auto& names = DEFAULT_FILES();
    // The wink reference alone is not enough to stand on.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (is_file(root / names[i])) {
            return true;
        }
    }
    std::error_code ec;
    // A missing poses folder sets ec, which ends the loop before its first pass and gives false
    // rather than an exception.
    for (fs::directory_iterator it(root / "poses", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".png" && is_file(it->path())) {
            return true;
        }
    }
    return false;
}

// Finds the horizontal centre of the lower body by scanning only the rows between 68% and 99% of
// the height, so a raised arm or a wide head above that band does not shift the result. Opaque
// columns 10 to 19 give 10 + (20 - 10) / 2 = 15.
double TaviReferenceRenderer::_body_anchor_x(const Image& image)
{
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0) {
        return width / 2.0;
    }
    const int y0 = clamp(static_cast<int>(truncate(0.68 * height)), 0, height - 1);
    // A height of 100 scans rows 68 to 98. The outer max guarantees at least one row: at height 1,
    // y0 is 0 and the truncated 0.99 is 0, yet y1 becomes 1.
    const int y1 = std::max(y0 + 1, std::min(height, static_cast<int>(truncate(0.99 * height))));
    int left = width;
    int right = -1;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            // Pixels are four bytes with alpha last. Those with alpha below 32 do not count, so a
            // faint shadow or soft edge cannot widen the body.
            if (row[x * 4 + 3] >= 32) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // No pixel in the band was solid enough, so the middle of the picture stands in.
    if (right < 0) {
        return width / 2.0;
    }
    return left + ((right + 1) - left) / 2.0;
}

void TaviReferenceRenderer::remember_anchor(const Image& image, double anchor)
{
    const std::lock_guard lock(anchors_mutex_); // poses are prepared on several threads
    _image_anchors[image.generation()] = anchor;
}

// Reads the map without taking the mutex, so it must not run while pose threads may still be
// adding anchors. The constructor calls it only after they are joined.
double TaviReferenceRenderer::_image_anchor_x(const Image& image) const
{
    const auto it = _image_anchors.find(image.generation());
    if (it != _image_anchors.end()) {
        return it->second;
    }
    return _body_anchor_x(image);
}

std::optional<Image> TaviReferenceRenderer::_load_and_prepare(const std::string& path, int height)
{
    if (!is_file(path)) {
        return std::nullopt;
    }
    Image image = decode_png(path);
    image = _remove_soft_alpha(image, 24, true);
    image = _remove_dark_alpha_fringe(image);
    // Cropping comes after the alpha cleaning, so that leftover faint pixels do not enlarge the
    // box, and before the resize, so that the requested height measures the drawing and not its
    // empty margin.
    image = _crop_non_empty_area(image);
    image = _resize_height(image, std::max(1, height));
    remember_anchor(image, _body_anchor_x(image));
    return image;
}

std::vector<std::string> _pose_sequence_candidates(
    const std::string& name, const std::string& prefix, const std::string& root)
{
    const std::string base = prefix + name;
    std::vector<std::pair<unsigned long long, std::string>> found;
    if (is_file(fs::path(root) / (base + ".png"))) {
        found.emplace_back(0, (fs::path(root) / (base + ".png")).string());
    }
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The shortest name with an underscore and no digits is base + 5 characters long, so
        // anything up to that length is passed over before the prefix is compared.
        if (file.size() <= base.size() + 5 || file.compare(0, base.size() + 1, base + "_") != 0
            || !text::ends_with(file, ".png")) {
            continue;
        }
        // Cuts out what lies between the underscore and ".png". For base "idle" and file
        // "idle_12.png" (11 characters) this is 2 characters from position 5: "12".
        const std::string_view number =
            std::string_view(file).substr(base.size() + 1, file.size() - base.size() - 1 - 4);
        const std::optional<unsigned long long> value = parse_digits_saturating(number);
        if (value && is_file(it->path())) {
            found.emplace_back(*value, it->path().string());
        }
    }
    // Comparing numbers rather than text puts frame 2 before frame 10. Equal numbers fall back to
    // the path, so "idle.png" comes before "idle_0.png", both having index 0, and the order does
    // not depend on how the directory lists its files.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return text::lower(a.second) < text::lower(b.second);
    });
    std::vector<std::string> paths;
    for (const auto& entry : found) {
        if (std::find(paths.begin(), paths.end(), entry.second) == paths.end()) {
            paths.push_back(entry.second);
        }
    }
    return paths;
}

// The root is the outermost loop, so a fallback name in the poses folder beats a preferred name
// outside it: for "look", poses/idle.png wins over look.png in the main folder.
std::vector<std::string> TaviReferenceRenderer::_find_pose_files(
    const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& passed) const
{
    static const char* const prefixes[] = {"", "tavi_", "pose_"};
    for (const fs::path& root : {fs::path(folder) / "poses", fs::path(folder)}) {
        for (const auto& name : names) {
            for (const char* prefix : prefixes) {
                std::vector<std::string> paths = _pose_sequence_candidates(name, prefix, root.string());
                // Whole path lists are compared, so a set is passed over only when exactly the
                // same files in the same order were rejected before.
                if (!paths.empty() && std::find(passed.begin(), passed.end(), paths) == passed.end()) {
                    return paths;
                }
            }
        }
    }
    return {};
}

std::vector<Image> TaviReferenceRenderer::_load_pose_sequence(
    const std::vector<std::string>& paths, int target_height, std::vector<std::string>& skipped)
{
    std::vector<Image> loaded;
    for (const auto& path : paths) {
        Image frame;
        try {
            frame = decode_png(path);
        } catch (const std::runtime_error& error) {
            skipped.push_back(error.what());
            continue;
        }
        // Only clean the alpha here: frames keep their common drawing frame until aligned together.
        frame = _remove_soft_alpha(frame, 24, true);
        loaded.push_back(_remove_dark_alpha_fringe(frame));
    }
    // Duplicates are looked for after alignment, on the final pixels, so frames that differ only
    // by a shift the alignment removes can also collapse.
    return _collapse_duplicate_sequence(_prepare_pose_sequence(std::move(loaded), target_height));
}

// Crops the frames with one common box and scales them to one height, so they keep their relative
// size. Frames with boxes 10 to 50 and 14 to 60 are both cut at 10 to 60; separate boxes would
// scale a crouching frame up to full height.
std::vector<Image> TaviReferenceRenderer::_prepare_pose_sequence(std::vector<Image> frames, int target_height)
{
    std::optional<Box> union_box;
    for (const auto& frame : frames) {
        if (const auto box = alpha_bounding_box(frame)) {
            if (!union_box) {
                union_box = *box;
            } else {
                union_box->left = std::min(union_box->left, box->left);
                union_box->top = std::min(union_box->top, box->top);
                union_box->right = std::max(union_box->right, box->right);
                union_box->bottom = std::max(union_box->bottom, box->bottom);
            }
        }
    }
    // Nothing visible was found, either because the list is empty or because the frames are fully
    // transparent. They are returned unscaled, as there is no box to crop to.
    if (!union_box) {
        return frames;
    }
    const int height = std::max(1, target_height > 0 ? target_height : base_height);
    for (auto& frame : frames) {
        frame = _resize_height(crop(frame, *union_box), height);
    }
    return _normalize_pose_sequence(std::move(frames));
}

// Redraws the frames on canvases of one size with body anchors on one column and lowest visible
// rows on the bottom edge, so playback does not jitter. A single frame passes through without a
// stored anchor; the constructor measures it later.
std::vector<Image> TaviReferenceRenderer::_normalize_pose_sequence(std::vector<Image> frames)
{
    if (frames.size() <= 1) {
        return frames;
    }
    std::vector<double> anchors;
    std::vector<int> bottoms;
    double max_anchor = 0;
    double max_right = 0;
    int canvas_h = 0;
    for (const auto& frame : frames) {
        const double anchor = _body_anchor_x(frame);
        const auto box = alpha_bounding_box(frame);
        anchors.push_back(anchor);
        // The offset is taken from the lowest visible row, not the picture's edge: with a canvas
        // height of 200 and a bottom of 196, the frame moves down by 4.
        bottoms.push_back(box ? box->bottom : frame.height());
        max_anchor = anchors.size() == 1 ? anchor : std::max(max_anchor, anchor);
        const double right = frame.width() - anchor;
        max_right = anchors.size() == 1 ? right : std::max(max_right, right);
        canvas_h = std::max(canvas_h, frame.height());
    }
    // Width is reserved separately on each side of the anchor, plus 3 pixels. Two frames 90 wide
    // with anchors 40.5 and 44 give left = 47, right = ceil(49.5 + 3) = 53 and a canvas of 100;
    // they are drawn at x = 6 (6.5 rounded to even) and x = 3.
    const int left = static_cast<int>(std::ceil(max_anchor + 3));
    const int right = static_cast<int>(std::ceil(max_right + 3));
    const int canvas_w = std::max(1, left + right);
    std::vector<Image> canvases;
    canvases.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Image canvas(canvas_w, canvas_h);
        alpha_composite(canvas,
            frames[i],
            static_cast<int>(round_half_even(left - anchors[i])),
            static_cast<int>(round_half_even(canvas_h - bottoms[i])));
        // Stores the intended column instead of measuring again, so the frames of a run share
        // exactly the same anchor despite the rounding of their offsets.
        remember_anchor(canvas, left);
        canvases.push_back(std::move(canvas));
    }
    return canvases;
}

// Comparing with the first frame is enough, since one difference proves motion. A collapsed run
// counts as a still, because the constructor registers a sequence only from two frames up.
std::vector<Image> _collapse_duplicate_sequence(std::vector<Image> frames)
{
    if (frames.size() < 2) {
        return frames;
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (!frames[i].same_pixels(frames[0])) {
            return frames;
        }
    }
    frames.resize(1);
    return frames;
}

// Several actions share a pose (happy, happy_soft, settle_soft, ...): each set of files is prepared once.
struct TaviReferenceRenderer::PoseJob {
    // Together with target_height this identifies the job; both must match before another action
    // may share it.
    std::vector<std::string> paths;
    int target_height = 0;
    std::vector<Image> frames;
    std::vector<std::string> skipped; // errors of the pictures left out
    // Set by a worker when the job fails as a whole, and rethrown on the constructing thread after
    // the join.
    std::exception_ptr error;
};

bool TaviReferenceRenderer::_take_cached(const std::optional<CachedFrameSets>& sets, std::vector<PoseJob>& jobs)
{
    // The first set holds the default image alone, and set i + 1 belongs to job i, so 5 jobs need
    // 6 sets. The checks finish before any member changes, so a rejected entry leaves nothing half
    // filled.
    if (!sets || sets->size() != jobs.size() + 1 || sets->front().size() != 1) {
        return false;
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if ((*sets)[i + 1].empty()) {
            return false;
        }
    }
    const auto take = [this](const CachedFrame& frame) {
        // Frames stored without an anchor are taken as they are; the constructor measures those it
        // uses as pose images.
        if (frame.anchor) {
            remember_anchor(frame.image, *frame.anchor);
        }
        return frame.image;
    };
    default_image = take(sets->front().front());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        for (const auto& frame : (*sets)[i + 1]) {
            jobs[i].frames.push_back(take(frame));
        }
    }
    return true;
}

void TaviReferenceRenderer::_prepare_jobs(
    std::vector<PoseJob>& jobs, std::vector<std::pair<std::string, std::size_t>>& action_jobs)
{
    // The sets are prepared on all cores, since decoding and resampling dominate the start-up time.
    std::atomic<std::size_t> next_job{0};
    const auto work = [&] {
        // The atomic counter hands each index to one thread, so jobs are written without a lock.
        // The vector must not grow until the threads are joined.
        for (std::size_t index = next_job++; index < jobs.size(); index = next_job++) {
            try {
                jobs[index].frames =
                    _load_pose_sequence(jobs[index].paths, jobs[index].target_height, jobs[index].skipped);
            } catch (...) {
                jobs[index].error = std::current_exception();
            }
        }
    };
    // hardware_concurrency() may return 0, hence the floor of 1. The calling thread works too: 12
    // jobs on 8 cores start 7 extra threads.
    const std::size_t thread_count =
        std::min<std::size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < thread_count; ++i) {
        threads.emplace_back(work);
    }
    work();
    for (auto& thread : threads) {
        thread.join();
    }
    // One line per broken file, although poses loaded at two heights (stretch borrows wave) meet it twice.
    std::set<std::string> reported;
    const auto report_skipped = [&reported](const std::vector<std::string>& reasons) {
        for (const auto& reason : reasons) {
            if (reported.insert(reason).second) {
                console::info("[启动信息] 跳过损坏的姿势图片（其余照常加载）：" + reason);
            }
        }
    };
    // Results are read in job order rather than finishing order, so messages and the rethrown
    // error do not depend on thread timing.
    for (const auto& job : jobs) {
        if (job.error) {
            std::rethrow_exception(job.error); // the first failing pose in table order
        }
        report_skipped(job.skipped);
    }
    // A pose whose every picture is broken counts as missing: the action takes its next pose name, loaded here one
    // by one (this only happens with broken files, so it need not be fast). Each file set is tried once.
    std::vector<std::vector<std::string>> broken;
    // Only the paths are recorded, not the height, so a set that failed at one height is passed
    // over at the other as well.
    for (const auto& job : jobs) {
        if (job.frames.empty() && !job.skipped.empty()) {
            broken.push_back(job.paths);
        }
    }
    for (auto& action_job : action_jobs) {
        // A reference into action_jobs, not into jobs: assigning it redirects the action, and it
        // stays valid when jobs grows below.
        std::size_t& index = action_job.second;
        if (!jobs[index].frames.empty() || jobs[index].skipped.empty()) {
            continue;
        }
        // The result is used without an end check, because action_jobs was filled from this same
        // table.
        const auto& names = std::find_if(POSE_ALIASES().begin(), POSE_ALIASES().end(), [&](const auto& row) {
            return row.first == action_job.first;
        })->second;
        const int target = jobs[index].target_height;
        // Each failed set joins the broken list, so the next search moves on and the loop ends. If
        // "happy" is broken, the action tries "smile" and then "idle". When nothing is left, its
        // index points to an empty job, which the constructor skips.
        for (std::vector<std::string> paths = _find_pose_files(names, broken); !paths.empty();
             paths = _find_pose_files(names, broken)) {
            // A set found here is not in the broken list, so a finished job with the same paths
            // and height has frames and can be shared.
            const auto done = std::find_if(jobs.begin(), jobs.end(), [&](const PoseJob& job) {
                return job.target_height == target && job.paths == paths;
            });
            if (done != jobs.end()) {
                index = static_cast<std::size_t>(done - jobs.begin());
                break;
            }
            PoseJob job{paths, target, {}, {}, nullptr};
            job.frames = _load_pose_sequence(job.paths, target, job.skipped);
            report_skipped(job.skipped);
            if (job.frames.empty()) {
                broken.push_back(paths);
            }
            index = jobs.size();
            jobs.push_back(std::move(job));
            if (!jobs.back().frames.empty()) {
                break;
            }
        }
    }
}

TaviReferenceRenderer::TaviReferenceRenderer(int base_height_,
    const std::optional<std::string>& tavi_dir,
    const std::string& program_folder,
    const std::string& cache_folder)
    : base_height(base_height_)
    , folder(resolve_folder(tavi_dir, program_folder))
{
    if (base_height < 1) {
        throw std::invalid_argument("角色尺寸必须大于0，当前为 " + std::to_string(base_height));
    }
    std::string base_path;
    for (const auto& name : DEFAULT_FILES()) {
        if (is_file(fs::path(folder) / name)) {
            base_path = (fs::path(folder) / name).string();
            break;
        }
    }
    if (base_path.empty()) {
        // A pack of poses only stands on its rest pose, the picture a maker draws first.
        const std::vector<std::string> rest = _find_pose_files({"idle", "rest", "neutral"}, {});
        if (!rest.empty()) {
            base_path = rest.front();
        }
    }
    if (base_path.empty()) {
        throw std::runtime_error(missing_pictures_message(folder));
    }

    std::vector<PoseJob> jobs;
    std::vector<std::pair<std::string, std::size_t>> action_jobs;
    for (const auto& [action, names] : POSE_ALIASES()) {
        const int target = static_cast<int>(round_half_even(base_height * POSE_HEIGHT_MULTIPLIER(action)));
        std::vector<std::string> paths = _find_pose_files(names);
        if (paths.empty()) {
            continue;
        }
        // "happy", "happy_soft" and "settle_soft" have the same names and height, so they end up
        // on one job and are decoded once.
        const auto same = std::find_if(jobs.begin(), jobs.end(), [&](const PoseJob& job) {
            return job.target_height == target && job.paths == paths;
        });
        if (same != jobs.end()) {
            action_jobs.emplace_back(action, static_cast<std::size_t>(same - jobs.begin()));
        } else {
            action_jobs.emplace_back(action, jobs.size());
            jobs.push_back(PoseJob{std::move(paths), target, {}, {}, nullptr});
        }
    }

    // The key names every source file and how the frames are grouped and sized; "prep 1" stands for the cleaning
    // and scaling steps below and goes up whenever they change.
    const FrameCache cache(cache_folder);
    std::optional<std::string> key;
    // One entry per size, whatever the folder (the key tells folders apart): the cache stays a few files even
    // when many program folders come and go.
    const std::string entry = "tavi-" + std::to_string(base_height);
    if (cache.enabled()) {
        std::vector<std::string> sources{base_path};
        std::string options = "tavi prep 1; height " + std::to_string(base_height) + "; jobs";
        for (const auto& job : jobs) {
            // Records height and file count per job, as in " 200x3". Without the counts, the same
            // files split 1 + 2 or 2 + 1 would give the same key, and cached frames could land in
            // the wrong job.
            options += " " + std::to_string(job.target_height) + "x" + std::to_string(job.paths.size());
            sources.insert(sources.end(), job.paths.begin(), job.paths.end());
        }
        key = source_key(sources, options);
    }
    from_cache = key && _take_cached(cache.load(entry, *key, &cache_mapping_), jobs);
    // The load may have set the mapping even though the frames were then rejected, so it is let go
    // when they are not used.
    if (!from_cache) {
        cache_mapping_.reset();
    }
    if (!from_cache) {
        const std::optional<Image> base = _load_and_prepare(base_path, base_height);
        if (!base) { // removed since it was found
            throw std::runtime_error(kNoPictures);
        }
        default_image = *base;
        _prepare_jobs(jobs, action_jobs);
        // With a broken picture, _prepare_jobs may append jobs and redirect actions. A cache hit
        // skips that step, and the next start would build a shorter job list, so such a result is
        // not stored.
        const bool clean =
            std::all_of(jobs.begin(), jobs.end(), [](const PoseJob& job) { return job.skipped.empty(); });
        if (key && clean) {
            CachedFrameSets sets;
            const auto cached = [this](const Image& image) {
                const auto it = _image_anchors.find(image.generation());
                return CachedFrame{image, it == _image_anchors.end() ? std::nullopt : std::optional(it->second)};
            };
            sets.push_back({cached(default_image)});
            for (const auto& job : jobs) {
                sets.emplace_back();
                for (const auto& frame : job.frames) {
                    sets.back().push_back(cached(frame));
                }
            }
            cache.store(entry, *key, sets);
        }
    }
    for (const auto& [action, index] : action_jobs) {
        const std::vector<Image>& sequence = jobs[index].frames;
        if (sequence.empty()) {
            continue;
        }
        // The first frame doubles as the action's still picture, also for actions that have a
        // sequence.
        pose_images[action] = sequence.front();
        if (sequence.size() >= 2) {
            pose_sequences[action] = sequence;
        }
    }

    // The stage holds every pose placed at its anchor, with a small margin on both sides.
    int max_h = default_image.height();
    double max_left = _image_anchor_x(default_image);
    double max_right = default_image.width() - max_left;
    // Measuring one frame per action is enough for a sequence, since its frames share canvas size
    // and anchor. Stills get their anchor stored here, so later lookups need not scan pixels
    // again.
    for (const auto& [action, image] : pose_images) {
        if (!_image_anchors.count(image.generation())) {
            remember_anchor(image, _body_anchor_x(image));
        }
        const double anchor = _image_anchor_x(image);
        max_h = std::max(max_h, image.height());
        max_left = std::max(max_left, anchor);
        max_right = std::max(max_right, image.width() - anchor);
    }
    _stage_anchor_x = static_cast<int>(std::ceil(max_left + 4));
    // The largest extents left and right of the anchor may come from different poses. Extents of
    // 60 and 70 put the anchor at 64 and make the stage 138 wide, which leaves 4 pixels on each
    // side; 72 is the minimum width.
    stage_w = std::max(72, static_cast<int>(std::ceil(max_left + max_right + 8)));
    stage_h = _build_stage(1, max_h).second;
}

void TaviReferenceRenderer::scale_layout_from(const Renderer& logical, double ratio)
{
    // A renderer of another kind has no matching stage values, so this one then keeps its own
    // layout.
    const auto* reference = dynamic_cast<const TaviReferenceRenderer*>(&logical);
    if (!reference) {
        return;
    }
    // Its own margins are whole pixels at this size; the logical ones, scaled, keep the character in place.
    _stage_anchor_x = static_cast<int>(std::lround(reference->_stage_anchor_x * ratio));
    stage_w = static_cast<int>(std::lround(reference->stage_w * ratio));
    stage_h = static_cast<int>(std::lround(reference->stage_h * ratio));
    motion_scale = ratio;
    // The key holds only image and position, not the stage size, so a canvas from the old layout
    // could otherwise match and be reused.
    last_canvas_key_.reset();
}

} // namespace velquin::render
