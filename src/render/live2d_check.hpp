#pragma once
// Checks that a Live2D Cubism model folder is complete, and whether the separately supplied runtime bridge
// (a plug-in library named live2d_runtime) can be loaded.

#include <optional>
#include <string>
#include <vector>

namespace velquin::render
{

struct Live2DModelStatus {
    std::string root;
    std::optional<std::string> model_json;
    std::vector<std::string> missing_files;
    int texture_count = 0;
    int motion_count = 0;
    bool has_physics = false;

    bool model_ready() const { return model_json.has_value() && missing_files.empty() && texture_count > 0; }
};

/// `live2d_dir` absent or empty means `tavi/live2d` in the program folder. Never fails: problems are listed in
/// `missing_files`.
Live2DModelStatus inspect_live2d_model(const std::optional<std::string>& live2d_dir, const std::string& program_folder);

/// Opaque handle of the loaded bridge library.
struct Live2DRuntime {
    void* library = nullptr;
    void* create_renderer = nullptr;
};

/// The bridge, looked up beside the program and on the library path, or absent when it cannot be loaded or does
/// not offer `create_renderer`.
std::optional<Live2DRuntime> _live2d_runtime_module(const std::string& program_folder);

} // namespace velquin::render
