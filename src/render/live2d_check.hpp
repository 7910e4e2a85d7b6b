#pragma once
// Checks that a Live2D Cubism model folder is complete, and whether the separately supplied runtime bridge
// (a plug-in library named live2d_runtime) can be loaded.

#include "render/live2d_bridge.h"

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

/// `live2d_dir` (with "~" already expanded) absent or empty means `tavi/live2d` in the program folder. Never fails:
/// problems are listed in `missing_files`.
Live2DModelStatus inspect_live2d_model(const std::optional<std::string>& live2d_dir, const std::string& program_folder);

/// The loaded bridge library (protocol in live2d_bridge.h). It stays loaded for the rest of the process.
struct Live2DRuntime {
    void* library = nullptr;
    velquin_live2d_create_fn create_renderer = nullptr;
    velquin_live2d_render_fn render_frame = nullptr;
    velquin_live2d_destroy_fn destroy_renderer = nullptr;
};

/// The file name of the bridge library on this platform (liblive2d_runtime.so on Linux).
std::string live2d_runtime_file_name();

/// The bridge, loaded from the program folder only (never the current folder, the library search path or a
/// model folder), or absent when that file cannot be loaded, reports another protocol version or lacks one of
/// the protocol's functions. Looked up once per program folder and process; later calls return the same answer.
/// Thread-safe.
std::optional<Live2DRuntime> _live2d_runtime_module(const std::string& program_folder);

} // namespace velquin::render
