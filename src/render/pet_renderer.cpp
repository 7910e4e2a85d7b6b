/*
 * Chooses one renderer kind from a table, by name or as the first available, and keeps a builder
 * that can make it again at other pixel sizes. A new pixel ratio or character size starts such a
 * build, on a worker thread where the kind allows it and otherwise within the call. Workers only
 * receive a copy of the builder and a size; finished results are collected on the caller's side,
 * by render and set_pixel_ratio, so the maps need no lock. The renderer in impl serves ratio 1 and
 * is the layout reference for the others, so a change of size discards them all.
 */
#include "render/pet_renderer.hpp"

#include "render/asset_folder.hpp"
#include "render/live2d_renderer.hpp"
#include "render/model_gf_renderer.hpp"
#include "render/png_io.hpp"
#include "render/puppet_renderer.hpp"
#include "render/sequence_renderer.hpp"
#include "render/tavi_renderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace velquin::render
{

// Defined outside the unnamed namespace because the header declares this type for keep_builder.
struct RendererKind {
    const char* mode;
    /// Whether a second renderer (another pixel ratio) may be prepared on a worker thread: not for the Live2D
    /// bridge, whose library may tie its state to the thread that made it.
    bool builds_off_thread;
    std::function<bool(const RendererFolders&, const std::string&)> available;
    /// Size, folders, program folder, cache folder (empty: none).
    std::function<std::unique_ptr<Renderer>(int, const RendererFolders&, const std::string&, const std::string&)> build;
};

namespace
{

/// The renderers built into this program, in the order `auto` asks them.
const std::vector<RendererKind>& renderer_kinds()
{
    // Order matters: "puppet" and "tavi" read the same folder, so when both are available `auto`
    // takes "puppet". The table is static, so pointers to its entries stay valid.
    static const std::vector<RendererKind> kinds = {
        {"live2d",
            false,
            [](const RendererFolders& f, const std::string& program) {
                return Live2DRenderer::available(f.live2d_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string&)
                -> std::unique_ptr<Renderer> { return std::make_unique<Live2DRenderer>(size, f.live2d_dir, program); }},
        {"puppet",
            true,
            [](const RendererFolders& f, const std::string& program) {
                return PuppetMeshRenderer::available(f.tavi_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string&)
                -> std::unique_ptr<Renderer> {
                return std::make_unique<PuppetMeshRenderer>(size, f.tavi_dir, program);
            }},
        {"source",
            true,
            [](const RendererFolders& f, const std::string& program) {
                return SequenceFrameRenderer::available(f.source_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string&)
                -> std::unique_ptr<Renderer> {
                return std::make_unique<SequenceFrameRenderer>(size, f.source_dir, program);
            }},
        {"tavi",
            true,
            [](const RendererFolders& f, const std::string& program) {
                return TaviReferenceRenderer::available(f.tavi_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string& cache)
                -> std::unique_ptr<Renderer> {
                // Of the five kinds, this one alone is given the cache folder.
                return std::make_unique<TaviReferenceRenderer>(size, f.tavi_dir, program, cache);
            }},
        {"model_gf",
            true,
            [](const RendererFolders& f, const std::string& program) {
                return ModelGFRenderer::available(f.model_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string&)
                -> std::unique_ptr<Renderer> {
                return std::make_unique<ModelGFRenderer>(size, f.model_dir, program, f.keep_soft_alpha);
            }},
    };
    return kinds;
}

const RendererKind* explicit_kind(const std::string& mode)
{
    for (const auto& kind : renderer_kinds()) {
        if (mode == kind.mode) {
            return &kind;
        }
    }
    return nullptr;
}

// These names are listed apart from the table. A name found only here makes the constructor throw
// and `available` answer false; a name missing here is treated like `auto`, even if the table has
// it.
bool is_explicit_mode(const std::string& mode)
{
    return mode == "live2d" || mode == "puppet" || mode == "tavi" || mode == "source" || mode == "model_gf";
}

/// Ratios are kept to two decimals, so 2 and 1.9999 share one renderer; 1 and below draw at the character's size.
double normalised_ratio(double ratio)
{
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1.0.
    if (!(ratio > 1.0)) {
        return 1.0;
    }
    // For example 1.9999 becomes 199.99, rounds to 200 and gives 2.0, while 1.004 gives 1.0. Equal
    // results are the same double, which lets ratios serve as map keys and be compared with ==.
    return std::max(1.0, std::round(ratio * 100.0) / 100.0);
}

} // namespace

void PetRenderer::keep_builder(const RendererKind& kind,
    int size,
    const RendererFolders& folders,
    const std::string& program_folder,
    const std::string& cache_folder)
{
    size_ = size;
    off_thread_ = kind.builds_off_thread;
    // Everything is captured by value: the builder outlives the constructor's arguments, and the
    // copy std::async takes shares no strings with this object.
    build_ = [build = kind.build, folders, program_folder, cache_folder](
                 int scaled_size) { return build(scaled_size, folders, program_folder, cache_folder); };
}

// Futures from std::async wait for their task when destroyed, so destruction takes as long as the
// slowest build still running, including those in stale_.
PetRenderer::~PetRenderer() = default;

Renderer& PetRenderer::current()
{
    // Ratio 1 never has an entry in scaled_, so it falls through to impl. Any other shown ratio
    // has one, because show_ratio is called only after the entry exists.
    const auto found = scaled_.find(shown_ratio_);
    return found != scaled_.end() ? *found->second : *impl;
}

const Renderer& PetRenderer::current() const
{
    const auto found = scaled_.find(shown_ratio_);
    return found != scaled_.end() ? *found->second : *impl;
}

void PetRenderer::set_pixel_ratio(double ratio)
{
    asked_ratio_ = normalised_ratio(ratio);
    // Collecting first lets a build that has just finished be found in scaled_ below.
    if (!pending_.empty()) {
        take_finished();
    }
    if (asked_ratio_ == 1.0 || scaled_.count(asked_ratio_) != 0U) {
        show_ratio(asked_ratio_);
        return;
    }
    // A ratio that failed is not tried again until the size changes, and one already being built
    // is not started twice. The frames keep the shown ratio meanwhile.
    if (!build_ || failed_.count(asked_ratio_) != 0U || pending_.count(asked_ratio_) != 0U) {
        return;
    }
    // A size of 200 at ratio 1.5 asks for 300 pixels.
    const int scaled_size = static_cast<int>(std::lround(size_ * asked_ratio_));
    if (off_thread_) {
        pending_.emplace(asked_ratio_, std::async(std::launch::async, build_, scaled_size));
        return;
    }
    // This kind must stay on the calling thread, so the call lasts as long as the build.
    if (adopt(asked_ratio_, [&] { return build_(scaled_size); })) {
        show_ratio(asked_ratio_);
    }
}

bool PetRenderer::adopt(double ratio, const std::function<std::unique_ptr<Renderer>()>& built)
{
    try {
        // For a worker's build this is the future's get(), which rethrows the worker's exception
        // here, so both ways of building fail alike.
        std::unique_ptr<Renderer> renderer = built();
        renderer->scale_layout_from(*impl, ratio);
        scaled_.emplace(ratio, std::move(renderer));
        return true;
    } catch (const std::exception&) {
        // Files that loaded at start-up are gone or damaged: this ratio keeps the frames it can have.
        failed_.insert(ratio);
        return false;
    }
}

void PetRenderer::take_finished()
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        adopt(it->first, [&] { return it->second.get(); });
        it = pending_.erase(it);
    }
    // Only the ratio asked for last is shown. If 1.5 was asked and then 2, a finished 1.5 is
    // stored for later and the frames go on waiting for 2.
    if (scaled_.count(asked_ratio_) != 0U) {
        show_ratio(asked_ratio_);
    }
}

void PetRenderer::show_ratio(double ratio)
{
    if (ratio == shown_ratio_) {
        return;
    }
    shown_ratio_ = ratio;
    // The renderer taking over looks where the one before looked.
    Renderer& renderer = current();
    if (renderer.follows_pointer()) {
        renderer.set_pointer_direction(pointer_direction_.first, pointer_direction_.second);
    }
}

void PetRenderer::set_size(int size)
{
    if (size <= 0) {
        return;
    }
    if (resizing_) {
        if (resizing_->size == size) {
            return;
        }
        // The running build cannot be cancelled, and destroying its future here would wait for it,
        // so it is parked instead.
        stale_.push_back(std::move(resizing_->built));
        resizing_.reset();
    }
    // Checked after the running build is parked: at size 200 with 300 under way, asking for 200
    // again abandons the 300 and keeps the present renderer.
    if (size == size_ || !build_) {
        return;
    }
    if (off_thread_) {
        resizing_ = Resize{size, std::async(std::launch::async, build_, size)};
        return;
    }
    try {
        std::unique_ptr<Renderer> built = build_(size);
        // Set before take_resized, which works out the scaled sizes from size_, and after the
        // build, so a failure leaves the old size.
        size_ = size;
        take_resized(std::move(built));
    } catch (const std::exception&) {
        // The files that loaded at start-up are gone or damaged: the character keeps the size it has.
    }
}

void PetRenderer::take_resized(std::unique_ptr<Renderer> built)
{
    impl = std::move(built);
    // Renderers of other ratios were laid out for the old size; builds under way for it are no longer wanted.
    for (auto& [ratio, build] : pending_) {
        stale_.push_back(std::move(build));
    }
    pending_.clear();
    scaled_.clear();
    // A ratio that failed at the old size gets a new try at this one.
    failed_.clear();
    shown_ratio_ = 1.0;
    // Done here because show_ratio returns early when the ratio is already 1, and the new impl
    // would miss the direction.
    if (impl->follows_pointer()) {
        impl->set_pointer_direction(pointer_direction_.first, pointer_direction_.second);
    }
    // Going from 200 to 300 at ratio 2, a worker-built kind shows 300-pixel frames at ratio 1
    // until the 600-pixel renderer is ready.
    set_pixel_ratio(asked_ratio_);
}

void PetRenderer::drop_finished_stale()
{
    std::erase_if(stale_, [](const std::future<std::unique_ptr<Renderer>>& build) {
        // A ready future can be destroyed without waiting. Its renderer, or its exception, is
        // dropped unread.
        return build.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

RendererFrame PetRenderer::render(const std::string& action, double t, double delta)
{
    if (!stale_.empty()) {
        drop_finished_stale();
    }
    if (resizing_ && resizing_->built.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // Emptied before get(), so a failed build is not polled again at the next frame with a
        // spent future.
        Resize resize = std::move(*resizing_);
        resizing_.reset();
        try {
            std::unique_ptr<Renderer> built = resize.built.get();
            size_ = resize.size;
            take_resized(std::move(built));
        } catch (const std::exception&) {
            // As at start-up, a renderer that cannot be built leaves the one there is.
        }
    }
    // Comes after the resize, which has moved builds for the old size out of pending_; otherwise
    // they could be laid out against the new impl.
    if (!pending_.empty()) {
        take_finished();
    }
    RendererFrame frame = current().render(action, t, delta);
    frame.pixel_ratio = shown_ratio_;
    return frame;
}

std::optional<double> PetRenderer::next_change(const std::string& action, double t) const
{
    // Finished builds are taken over in render, so the renderer's own later moment could delay the
    // switch. Builds in stale_ do not count, as they change no frame.
    if (!pending_.empty() || resizing_) {
        return t;
    }
    return current().next_change(action, t);
}

void PetRenderer::set_pointer_direction(double x, double y)
{
    // Remembered even if the current renderer ignores it, for whichever renderer takes over later.
    pointer_direction_ = {x, y};
    Renderer& renderer = current();
    if (renderer.follows_pointer()) {
        renderer.set_pointer_direction(x, y);
    }
}

PetRenderer::PetRenderer(const std::string& mode,
    int size,
    const RendererFolders& given_folders,
    const std::string& program_folder,
    const std::string& cache_folder)
{
    const RendererFolders folders = expand_folders(given_folders);
    if (is_explicit_mode(mode)) {
        const RendererKind* kind = explicit_kind(mode);
        if (!kind) {
            throw std::runtime_error("此程序未包含 " + mode + " 渲染器");
        }
        impl = kind->build(size, folders, program_folder, cache_folder);
        name = kind->mode;
        keep_builder(*kind, size, folders, program_folder, cache_folder);
        return;
    }
    for (const auto& kind : renderer_kinds()) {
        // The first available kind is final: if its build throws, the error passes on and no later
        // kind is tried.
        if (kind.available(folders, program_folder)) {
            impl = kind.build(size, folders, program_folder, cache_folder);
            name = kind.mode;
            keep_builder(kind, size, folders, program_folder, cache_folder);
            return;
        }
    }
    throw std::runtime_error("找不到可用角色素材：请确认 assets/model_gf 或 source 文件存在");
}

bool PetRenderer::available(
    const std::string& mode, const RendererFolders& given_folders, const std::string& program_folder)
{
    const RendererFolders folders = expand_folders(given_folders);
    if (is_explicit_mode(mode)) {
        const RendererKind* kind = explicit_kind(mode);
        // True means that the kind's own check passed; building it can still throw.
        return kind && kind->available(folders, program_folder);
    }
    for (const auto& kind : renderer_kinds()) {
        if (kind.available(folders, program_folder)) {
            return true;
        }
    }
    return false;
}

void render_preview(const std::string& output,
    const std::string& action,
    int size,
    const std::string& mode,
    const RendererFolders& folders,
    const std::string& program_folder,
    double now_seconds)
{
    PetRenderer renderer(mode, size, folders, program_folder);
    // Drawn before any folder is made, so a renderer that fails leaves no empty folders behind. No
    // ratio was asked for, so the frame has ratio 1.
    const RendererFrame frame = renderer.render(action, now_seconds, 0.0);
    const fs::path target(output);
    // A bare file name has no parent path, and then there is nothing to create.
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path());
    }
    encode_png(frame.image, target);
}

} // namespace velquin::render
