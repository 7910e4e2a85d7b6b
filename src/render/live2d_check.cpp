/*
 * Checks whether a Live2D model folder has the files its description refers to, and loads the
 * bridge library that draws such models. The two halves are independent: the inspection reads the
 * folder afresh on every call and reports problems in the returned status, while the loader
 * remembers its answer per program folder for the life of the process. Inspection runs from folder
 * to description to referenced files, and stops early when no description is found or it cannot be
 * read. Loading accepts a library only after its protocol version and its three renderer functions
 * have been checked.
 */
#include "render/live2d_check.hpp"

#include "common/json_io.hpp"
#include "common/regular_file.hpp"
#include "common/text.hpp"

#include <algorithm>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

namespace velquin::render
{

namespace
{

std::string name_of(const json_io::Json& value)
{
    // Values are taken as text: a number or other scalar is written out, then trimmed.
    if (value.is_string()) {
        return text::trim(value.get<std::string>());
    }
    // Without this case null would be dumped as the text "null" and looked up as a file name.
    if (value.is_null()) {
        return "";
    }
    return text::trim(value.dump());
}

// Uses the error_code overload, so a path that cannot be queried counts as absent instead of
// throwing.
bool exists_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

Live2DModelStatus inspect_live2d_model(const std::optional<std::string>& live2d_dir, const std::string& program_folder)
{
    const fs::path root =
        (!live2d_dir || live2d_dir->empty()) ? fs::path(program_folder) / "tavi" / "live2d" : fs::path(*live2d_dir);
    std::error_code ec;
    const fs::path absolute = fs::absolute(root, ec);
    // If the absolute path cannot be formed, the path as given is normalised instead. For example,
    // "/pets/old/../cat/" becomes "/pets/cat/", and the step below drops the trailing separator. A
    // bare root such as "/" has no relative part and stays as it is.
    fs::path normal = (ec ? root : absolute).lexically_normal();
    // "model/" and "model/." name the folder "model": its text has no trailing separator.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    Live2DModelStatus status;
    status.root = normal.string();

    std::vector<fs::path> descriptions;
    // A folder that is missing or cannot be opened sets ec and skips the loop, so it is reported
    // like one without a description. An error midway ends the scan but keeps what was found so
    // far.
    for (fs::directory_iterator it(status.root, ec), end; !ec && it != end; it.increment(ec)) {
        if (text::ends_with(it->path().filename().string(), ".model3.json") && exists_file(it->path())) {
            descriptions.push_back(it->path());
        }
    }
    if (descriptions.empty()) {
        status.missing_files = {"*.model3.json"};
        return status;
    }
    // Directory order is unspecified; sorting makes the choice repeatable, so "a.model3.json" wins
    // over "b.model3.json".
    std::sort(descriptions.begin(), descriptions.end());
    status.model_json = descriptions.front().string();

    json_io::Json model;
    try {
        model = json_io::read_file(*status.model_json, file_limit::PACK_DESCRIPTION);
    } catch (const std::exception&) {
        status.missing_files = {"model3.json 无法读取"};
        return status;
    }
    // Stays an empty object when the description has no usable references, so the lookups below
    // find nothing and the model file is still reported missing.
    json_io::Json references = json_io::Json::object();
    if (model.is_object() && model.contains("FileReferences") && model["FileReferences"].is_object()) {
        references = model["FileReferences"];
    }
    const fs::path folder(status.root);
    std::vector<std::string> missing;

    const std::string moc = references.contains("Moc") ? name_of(references["Moc"]) : "";
    // The moc entry is required: when none is named, the pattern "*.moc3" stands in for it in the
    // report.
    if (moc.empty() || !exists_file(folder / moc)) {
        missing.push_back(moc.empty() ? "*.moc3" : moc);
    }
    if (references.contains("Textures") && references["Textures"].is_array()) {
        for (const auto& entry : references["Textures"]) {
            const std::string texture = name_of(entry);
            if (!texture.empty() && exists_file(folder / texture)) {
                // Counts entries, not distinct files: a texture listed twice and present adds 2.
                ++status.texture_count;
            } else {
                missing.push_back(texture.empty() ? "texture PNG" : texture);
            }
        }
    }
    // Physics is optional, so only a file that is named but absent counts as missing.
    const std::string physics = references.contains("Physics") ? name_of(references["Physics"]) : "";
    if (!physics.empty()) {
        if (exists_file(folder / physics)) {
            status.has_physics = true;
        } else {
            missing.push_back(physics);
        }
    }
    if (references.contains("Motions") && references["Motions"].is_object()) {
        for (const auto& [group, entries] : references["Motions"].items()) {
            if (!entries.is_array()) {
                continue;
            }
            for (const auto& entry : entries) {
                if (!entry.is_object()) {
                    continue;
                }
                const std::string file = entry.contains("File") ? name_of(entry["File"]) : "";
                // An entry without a file name is skipped, unlike a nameless texture, which is
                // reported as missing.
                if (file.empty()) {
                    continue;
                }
                if (exists_file(folder / file)) {
                    ++status.motion_count;
                } else {
                    missing.push_back(file);
                }
            }
        }
    }
    // Each missing file once, in the order found; a set keeps this linear for models listing many files.
    std::unordered_set<std::string> listed;
    for (auto& item : missing) {
        // insert copies the name into the set, so item is still intact when it is moved into the
        // result.
        if (listed.insert(item).second) {
            status.missing_files.push_back(std::move(item));
        }
    }
    return status;
}

std::string live2d_runtime_file_name()
{
#if defined(_WIN32)
    return "live2d_runtime.dll";
#elif defined(__APPLE__)
    return "liblive2d_runtime.dylib";
#else
    return "liblive2d_runtime.so";
#endif
}

namespace
{

#if defined(_WIN32)
void* open_library(const fs::path& file)
{
    // The full path plus the altered search path keeps Windows from looking in the current folder.
    return ::LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
void* symbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}
void close_library(void* library)
{
    ::FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* open_library(const fs::path& file)
{
    // RTLD_NOW resolves undefined functions at once, so an unmet dependency fails here rather than
    // in the middle of drawing; RTLD_LOCAL keeps the bridge's symbols from being used by libraries
    // loaded later.
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* symbol(void* library, const char* name)
{
    return ::dlsym(library, name);
}
void close_library(void* library)
{
    ::dlclose(library);
}
#endif

std::optional<Live2DRuntime> load_runtime(const std::string& program_folder)
{
    const fs::path folder(program_folder);
    // A relative folder would make the library depend on the current folder.
    if (!folder.is_absolute()) {
        return std::nullopt;
    }
    const fs::path file = folder / live2d_runtime_file_name();
    if (!exists_file(file)) {
        return std::nullopt;
    }
    void* library = open_library(file);
    if (!library) {
        return std::nullopt;
    }
    Live2DRuntime runtime;
    runtime.library = library;
    const auto abi = reinterpret_cast<velquin_live2d_abi_fn>(symbol(library, "velquin_live2d_abi"));
    runtime.create_renderer = reinterpret_cast<velquin_live2d_create_fn>(symbol(library, "create_renderer"));
    runtime.render_frame = reinterpret_cast<velquin_live2d_render_fn>(symbol(library, "render_frame"));
    runtime.destroy_renderer = reinterpret_cast<velquin_live2d_destroy_fn>(symbol(library, "destroy_renderer"));
    // The order matters: abi is tested for null before it is called. On any mismatch the library
    // is closed and the function pointers are dropped with it, since they are valid only while it
    // stays loaded.
    if (!abi || abi() != VELQUIN_LIVE2D_BRIDGE_ABI || !runtime.create_renderer || !runtime.render_frame
        || !runtime.destroy_renderer) {
        close_library(library);
        return std::nullopt;
    }
    return runtime;
}

} // namespace

// Returns a copy of the cached result; all copies for a folder share one library handle, which
// stays open after a successful load. The lock is held during loading, so simultaneous first calls
// load once. Failures are cached too: a library added later is not noticed until the program
// restarts. The key is the exact text, so "/opt/pet" and "/opt/pet/" are separate entries.
std::optional<Live2DRuntime> _live2d_runtime_module(const std::string& program_folder)
{
    // Start-up asks several times (its own check, availability, the renderer); dlopen runs once.
    static std::mutex mutex;
    static std::map<std::string, std::optional<Live2DRuntime>> loaded;
    const std::lock_guard lock(mutex);
    const auto found = loaded.find(program_folder);
    if (found != loaded.end()) {
        return found->second;
    }
    // The right side is evaluated first, so an exception while loading leaves no empty entry
    // behind.
    return loaded[program_folder] = load_runtime(program_folder);
}

} // namespace velquin::render
