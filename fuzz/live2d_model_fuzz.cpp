// The Live2D model description: any *.model3.json content gives a status, never an exception.
#include "fuzz_support.hpp"
#include "render/live2d_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folder = velquin::fuzz::scratch_folder() / "live2d";
    std::filesystem::create_directories(folder);
    velquin::fuzz::write_file(folder / "pet.model3.json", data, size);
    velquin::render::inspect_live2d_model(folder.string(), folder.string());
    return 0;
}
