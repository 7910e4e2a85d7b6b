// A stand-in for the Live2D runtime bridge, built only for tests. It speaks the plug-in protocol of
// render/live2d_bridge.h and draws a plain block whose colour tells back what it was asked for:
// red = length of the action name, green = time in tenths of a second, blue = delta in milliseconds.
// Special actions: "offset" returns a frame with offsets (3, -2), "bogus" returns nothing usable, "fail" fails.

#include "render/live2d_bridge.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct TestRenderer {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

void write_error(char* error, int size, const std::string& text)
{
    if (size > 0) {
        std::snprintf(error, static_cast<std::size_t>(size), "%s", text.c_str());
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int velquin_live2d_abi(void)
{
    return VELQUIN_LIVE2D_BRIDGE_ABI;
}

__attribute__((visibility("default"))) void* create_renderer(
    const char* model_json, int base_height, char* error, int error_size)
{
    std::FILE* file = std::fopen(model_json, "rb");
    if (!file) {
        write_error(error, error_size, std::string("test bridge cannot open ") + model_json);
        return nullptr;
    }
    std::fclose(file);
    if (std::strstr(model_json, "refuse")) {
        write_error(error, error_size, "test bridge refuses this model");
        return nullptr;
    }
    auto* renderer = new TestRenderer;
    renderer->width = base_height / 2;
    renderer->height = base_height;
    return renderer;
}

#ifndef VELQUIN_TEST_BRIDGE_INCOMPLETE
__attribute__((visibility("default"))) int render_frame(
    void* handle, const char* action, double time, double delta, velquin_live2d_frame* out, char* error, int error_size)
{
    auto* renderer = static_cast<TestRenderer*>(handle);
    const std::string name = action;
    if (name == "fail") {
        write_error(error, error_size, "test bridge cannot draw fail");
        return 1;
    }
    *out = velquin_live2d_frame{};
    if (name == "bogus") {
        return 0;
    }
    renderer->pixels.assign(static_cast<std::size_t>(renderer->width) * renderer->height * 4, 0);
    for (std::size_t i = 0; i < renderer->pixels.size(); i += 4) {
        renderer->pixels[i] = static_cast<unsigned char>(name.size());
        renderer->pixels[i + 1] = static_cast<unsigned char>(static_cast<int>(time * 10.0 + 0.5) % 256);
        renderer->pixels[i + 2] = static_cast<unsigned char>(static_cast<int>(delta * 1000.0 + 0.5) % 256);
        renderer->pixels[i + 3] = 255;
    }
    out->kind = name == "offset" ? VELQUIN_LIVE2D_FRAME : VELQUIN_LIVE2D_IMAGE;
    out->width = renderer->width;
    out->height = renderer->height;
    out->rgba = renderer->pixels.data();
    out->offset_x = 3;
    out->offset_y = -2;
    return 0;
}
#endif

__attribute__((visibility("default"))) void destroy_renderer(void* handle)
{
    delete static_cast<TestRenderer*>(handle);
}
}
