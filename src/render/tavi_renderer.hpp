#pragma once
// The reference pose renderer: draws the character from finished pose pictures (stills or numbered frame runs),
// all aligned on one body axis and ground line and placed on one fixed stage.

#include "render/frame_cache.hpp"
#include "render/image.hpp"
#include "render/renderer.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquin::render
{

class TaviReferenceRenderer final : public Renderer
{
public:
    /// Base pictures tried in order; the first that exists is the default image.
    static const std::vector<std::string>& DEFAULT_FILES();
    /// For each action, the pose names tried in order (also the loading order).
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& POSE_ALIASES();
    static double POSE_HEIGHT_MULTIPLIER(const std::string& action);

    /// The error of a folder without a base picture: "找不到可用的tavi角色图片：" with the folder and the file names
    /// looked for.
    static std::string missing_pictures_message(const std::string& folder);

    /// Loads, cleans, scales and aligns every picture. `tavi_dir` absent or empty means `tavi` in the program
    /// folder. The base picture is the first of DEFAULT_FILES that exists, else the rest pose's first picture
    /// (idle, rest or neutral, as poses are found). Throws std::runtime_error `missing_pictures_message` without
    /// one, and the decoder's error when the base picture cannot be decoded: the character cannot do
    /// without it. Pose pictures are optional: one that cannot be decoded is skipped with one console line per
    /// file, a pose left without pictures counts as missing (the action takes its next pose name), and the rest
    /// of the character loads. With a `cache_folder`, prepared frames are read from there when every source file
    /// is unchanged, and written there after a preparation that met no broken file.
    TaviReferenceRenderer(int base_height,
        const std::optional<std::string>& tavi_dir,
        const std::string& program_folder,
        const std::string& cache_folder = {});

    /// File checks only: a base picture (other than the wink reference) or a `poses` folder with a PNG.
    static bool available(const std::optional<std::string>& tavi_dir, const std::string& program_folder);
    static std::string resolve_folder(const std::optional<std::string>& tavi_dir, const std::string& program_folder);

    RendererFrame render(const std::string& action, double t, double delta = 0.0) override;
    /// Stills never change, sequences change at their next frame position, sways, hops, squashes, the blink's
    /// cross-fade and the typing switches may change at any frame.
    std::optional<double> next_change(const std::string& action, double t) const override;
    /// The stage (width, height, anchor) and the sway and hop offsets become `ratio` times those of `logical`.
    void scale_layout_from(const Renderer& logical, double ratio) override;

    bool _has_motion_frames(const std::string& action) const { return pose_sequences.count(action) > 0; }
    /// The stored anchor of a prepared image, or the body anchor measured from the pixels of any other image.
    double _image_anchor_x(const Image& image) const;
    static double _body_anchor_x(const Image& image);

    /// One prepared or blended image of the action's pose at `t`.
    Image _image_for_action(const std::string& action, double t) const;
    /// A stage canvas with the image placed on the common anchor and ground line.
    Image _canvas_draw(const Image& image, double off_x = 0, double off_y = 0, double scale_x = 1, double scale_y = 1);
    std::optional<Image> _entry_pose_canvas(const std::string& target, double t, const std::string& base = "happy");
    std::optional<Image> _exit_pose_canvas(const std::string& source, double t, const std::string& target = "happy");

    int base_height;
    std::string folder;
    Image default_image;
    std::map<std::string, Image> pose_images;
    std::map<std::string, std::vector<Image>> pose_sequences;
    int _stage_anchor_x = 0;
    int stage_w = 0;
    int stage_h = 0;
    /// Device pixels per logical pixel of the motion offsets (1 but in a renderer for a denser monitor).
    double motion_scale = 1.0;

    /// True when the frames came from the frame cache instead of the source pictures.
    bool from_cache = false;

private:
    /// The frame cache entry the frames lie in, when they came from there.
    std::shared_ptr<const MappedFile> cache_mapping_;
    /// The action drawn last, and for how many pictures in a row: once an action has been drawn steadily for a
    /// moment, the pages of every other action's frames are dropped (they come back from the page cache, without
    /// a disk read, if drawn again).
    std::string steady_action_;
    int steady_pictures_ = 0;
    void drop_unused_frames(const std::string& action);
    struct PoseJob;
    std::optional<Image> _load_and_prepare(const std::string& path, int height);
    /// Prepares every job's frames (several at once), then fills in the poses of jobs whose every picture was broken.
    void _prepare_jobs(std::vector<PoseJob>& jobs, std::vector<std::pair<std::string, std::size_t>>& action_jobs);
    /// Takes the default image and the jobs' frames from the cache; false when the entry is not usable.
    bool _take_cached(const std::optional<CachedFrameSets>& sets, std::vector<PoseJob>& jobs);
    /// The frame files of the first pose name found for an action (roots, then names, then prefixes), passing over
    /// the file sets listed in `passed` (poses whose every picture turned out broken).
    std::vector<std::string> _find_pose_files(
        const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& passed = {}) const;
    /// Decodes, cleans, aligns and scales one pose's files. A picture that cannot be decoded is left out and its
    /// error added to `skipped`, so an empty result can mean "all broken". Safe to run for several poses at once.
    std::vector<Image> _load_pose_sequence(
        const std::vector<std::string>& paths, int target_height, std::vector<std::string>& skipped);
    std::vector<Image> _prepare_pose_sequence(std::vector<Image> frames, int target_height);
    std::vector<Image> _normalize_pose_sequence(std::vector<Image> frames);
    void remember_anchor(const Image& image, double anchor);

    std::unordered_map<std::uint64_t, double> _image_anchors; // by image generation
    std::mutex anchors_mutex_;

    // The last stage canvas, reused while the same prepared image lands on the same spot: a still pose then
    // yields the very same frame object tick after tick, which the windows recognise without comparing bytes.
    struct CanvasKey {
        std::uint64_t generation = 0;
        int x = 0;
        int y = 0;
        bool operator==(const CanvasKey&) const = default;
    };
    std::optional<CanvasKey> last_canvas_key_;
    Image last_canvas_;
};

/// Lists the frame files of one pose: prefix + name + ".png" as index 0, then prefix + name + "_<digits>.png" by
/// number; sorted by (index, lower-cased path), without repeats.
std::vector<std::string> _pose_sequence_candidates(
    const std::string& name, const std::string& prefix, const std::string& root);

/// Frames that are all identical collapse to the first one.
std::vector<Image> _collapse_duplicate_sequence(std::vector<Image> frames);

} // namespace velquin::render
