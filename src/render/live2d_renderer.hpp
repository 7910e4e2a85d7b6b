#pragma once
// The Live2D renderer: hands a complete Cubism model to the separately supplied runtime bridge (live2d_bridge.h)
// and wraps its pictures in the common renderer interface.

#include "render/live2d_check.hpp"
#include "render/renderer.hpp"

#include <optional>
#include <string>

namespace velquin::render
{

class Live2DRenderer final : public Renderer
{
public:
    /// `live2d_dir` absent or empty means `tavi/live2d` in the program folder. Throws std::runtime_error
    /// "Live2D模型不完整：{missing}" for an incomplete model, "未安装Live2D运行时桥接模块，已保留PNG回退" without the
    /// bridge, and the bridge's own message when it cannot build a renderer.
    Live2DRenderer(int base_height, const std::optional<std::string>& live2d_dir, const std::string& program_folder);
    ~Live2DRenderer() override;
    Live2DRenderer(const Live2DRenderer&) = delete;
    Live2DRenderer& operator=(const Live2DRenderer&) = delete;

    /// The model is complete and the bridge is present.
    static bool available(const std::optional<std::string>& live2d_dir, const std::string& program_folder);

    /// The bridge's frame; its errors pass unchanged, and a result that is neither a picture nor a frame throws
    /// "Live2D运行时返回了不支持的画面格式".
    RendererFrame render(const std::string& action, double t, double delta = 0.0) override;

private:
    Live2DRuntime runtime_;
    void* renderer_ = nullptr; // the bridge's renderer object
};

} // namespace velquin::render
