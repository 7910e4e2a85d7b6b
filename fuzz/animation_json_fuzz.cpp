// The sequence renderer's animation.json next to two small frames: the description is accepted and every action
// renders, or the constructor refuses it with an exception.
#include "fuzz_support.hpp"
#include "render/png_io.hpp"
#include "render/sequence_renderer.hpp"

#include <optional>
#include <stdexcept>

namespace
{

std::filesystem::path prepared_folder()
{
    const auto folder = velquin::fuzz::scratch_folder() / "frames";
    std::filesystem::create_directories(folder);
    velquin::render::Image red(6, 9, {200, 30, 30, 255});
    velquin::render::Image blue(5, 7, {30, 30, 200, 128});
    velquin::render::encode_png(red, folder / "idle_1.png");
    velquin::render::encode_png(blue, folder / "walk_1.png");
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = prepared_folder();
    velquin::fuzz::write_file(folder / "animation.json", data, size);
    std::optional<velquin::render::SequenceFrameRenderer> renderer;
    try {
        renderer.emplace(48, folder.string(), folder.string());
    } catch (const std::runtime_error&) {
        return 0; // refused with a message at loading time, as it should be
    }
    // Accepted descriptions must render every action at any time without failing.
    for (const auto& [action, frames] : renderer->action_frames) {
        renderer->render(action, 0.0);
        renderer->render(action, 1.37);
        renderer->render(action, 1e6);
    }
    renderer->render("idle", 0.5);
    renderer->render("no_such_action", 2.5);
    return 0;
}
