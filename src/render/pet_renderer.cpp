#include "render/pet_renderer.hpp"

#include "render/asset_folder.hpp"
#include "render/live2d_renderer.hpp"
#include "render/model_gf_renderer.hpp"
#include "render/png_io.hpp"
#include "render/puppet_renderer.hpp"
#include "render/sequence_renderer.hpp"
#include "render/tavi_renderer.hpp"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace velquin::render
{

namespace
{

struct RendererKind {
    const char* mode;
    std::function<bool(const RendererFolders&, const std::string&)> available;
    /// Size, folders, program folder, cache folder (empty: none).
    std::function<std::unique_ptr<Renderer>(int, const RendererFolders&, const std::string&, const std::string&)> build;
};

/// The renderers built into this program, in the order `auto` asks them.
const std::vector<RendererKind>& renderer_kinds()
{
    static const std::vector<RendererKind> kinds = {
        {"live2d",
            [](const RendererFolders& f, const std::string& program) {
                return Live2DRenderer::available(f.live2d_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string&)
                -> std::unique_ptr<Renderer> { return std::make_unique<Live2DRenderer>(size, f.live2d_dir, program); }},
        {"puppet",
            [](const RendererFolders& f, const std::string& program) {
                return PuppetMeshRenderer::available(f.tavi_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string&)
                -> std::unique_ptr<Renderer> {
                return std::make_unique<PuppetMeshRenderer>(size, f.tavi_dir, program);
            }},
        {"source",
            [](const RendererFolders& f, const std::string& program) {
                return SequenceFrameRenderer::available(f.source_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string&)
                -> std::unique_ptr<Renderer> {
                return std::make_unique<SequenceFrameRenderer>(size, f.source_dir, program);
            }},
        {"tavi",
            [](const RendererFolders& f, const std::string& program) {
                return TaviReferenceRenderer::available(f.tavi_dir, program);
            },
            [](int size, const RendererFolders& f, const std::string& program, const std::string& cache)
                -> std::unique_ptr<Renderer> {
                return std::make_unique<TaviReferenceRenderer>(size, f.tavi_dir, program, cache);
            }},
        {"model_gf",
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

bool is_explicit_mode(const std::string& mode)
{
    return mode == "live2d" || mode == "puppet" || mode == "tavi" || mode == "source" || mode == "model_gf";
}

} // namespace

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
        return;
    }
    for (const auto& kind : renderer_kinds()) {
        if (kind.available(folders, program_folder)) {
            impl = kind.build(size, folders, program_folder, cache_folder);
            name = kind.mode;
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
    const RendererFrame frame = renderer.render(action, now_seconds, 0.0);
    const fs::path target(output);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path());
    }
    encode_png(frame.image, target);
}

} // namespace velquin::render
