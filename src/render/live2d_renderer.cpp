/*
 * Draws Live2D frames by calling functions of a bridge library loaded at run time. The constructor
 * insists on a complete model and a loaded bridge, then asks the bridge for a renderer object,
 * which each later render call hands back and the destructor releases. Creating and rendering both
 * report failure as text in a fixed buffer, which is turned into an exception.
 */
#include "render/live2d_renderer.hpp"

#include "common/text.hpp"

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velquin::render
{

namespace
{

constexpr int kErrorSize = 512;

std::string message_of(const std::array<char, kErrorSize>& buffer, const char* fallback)
{
    // The length is capped at the buffer size, so a message that fills all 512 bytes without a
    // terminator is still read within bounds.
    const std::size_t length = ::strnlen(buffer.data(), buffer.size());
    return length == 0 ? fallback : std::string(buffer.data(), length);
}

} // namespace

bool Live2DRenderer::available(const std::optional<std::string>& live2d_dir, const std::string& program_folder)
{
    // The bridge first: without it the mode cannot be chosen, and the model check may read a large description.
    return _live2d_runtime_module(program_folder).has_value()
        && inspect_live2d_model(live2d_dir, program_folder).model_ready();
}

Live2DRenderer::Live2DRenderer(
    int base_height, const std::optional<std::string>& live2d_dir, const std::string& program_folder)
{
    const Live2DModelStatus status = inspect_live2d_model(live2d_dir, program_folder);
    const std::optional<Live2DRuntime> runtime = _live2d_runtime_module(program_folder);
    // With both the model incomplete and the bridge absent, the model's message is the one thrown.
    if (!status.model_ready()) {
        throw std::runtime_error("Live2D模型不完整：" + text::join(status.missing_files, ", "));
    }
    if (!runtime) {
        throw std::runtime_error("未安装Live2D运行时桥接模块，已保留PNG回退");
    }
    runtime_ = *runtime;
    std::array<char, kErrorSize> error{};
    renderer_ = runtime_.create_renderer(status.model_json->c_str(), base_height, error.data(), kErrorSize);
    if (!renderer_) {
        throw std::runtime_error(message_of(error, "Live2D运行时无法创建渲染器"));
    }
}

Live2DRenderer::~Live2DRenderer()
{
    if (renderer_) {
        runtime_.destroy_renderer(renderer_);
    }
}

RendererFrame Live2DRenderer::render(const std::string& action, double t, double delta)
{
    std::array<char, kErrorSize> error{};
    velquin_live2d_frame frame{};
    if (runtime_.render_frame(renderer_, action.c_str(), t, delta, &frame, error.data(), kErrorSize) != 0) {
        throw std::runtime_error(message_of(error, "Live2D运行时绘制失败"));
    }
    const bool picture = frame.kind == VELQUIN_LIVE2D_IMAGE || frame.kind == VELQUIN_LIVE2D_FRAME;
    // A size beyond 32768 on a side is no frame a window could show; refusing it also keeps the copy bounded.
    if (!picture || !frame.rgba || frame.width <= 0 || frame.height <= 0 || frame.width > 32768
        || frame.height > 32768) {
        throw std::runtime_error("Live2D运行时返回了不支持的画面格式");
    }
    // Widening before multiplying matters: 32768 x 32768 x 4 is 2^32, too large for an int.
    const std::size_t bytes = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4;
    Image image =
        Image::from_bytes(frame.width, frame.height, std::vector<std::uint8_t>(frame.rgba, frame.rgba + bytes));
    // Offsets set by the bridge count only for the frame kind, and the vertical one comes first in
    // RendererFrame.
    if (frame.kind == VELQUIN_LIVE2D_IMAGE) {
        return {image, 0, 0};
    }
    return {image, frame.offset_y, frame.offset_x};
}

} // namespace velquin::render
