#include "render/live2d_check.hpp"

#include "common/json_io.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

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
    if (value.is_null()) {
        return "";
    }
    return text::trim(value.dump());
}

bool exists_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

Live2DModelStatus inspect_live2d_model(const std::optional<std::string>& live2d_dir, const std::string& program_folder)
{
    fs::path root =
        (!live2d_dir || live2d_dir->empty()) ? fs::path(program_folder) / "tavi" / "live2d" : fs::path(*live2d_dir);
    const std::string raw = root.string();
    if (!raw.empty() && raw[0] == '~' && (raw.size() == 1 || raw[1] == '/')) {
        if (const char* home = std::getenv("HOME")) {
            root = fs::path(std::string(home) + raw.substr(1));
        }
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(root, ec);
    Live2DModelStatus status;
    status.root = (ec ? root : absolute).lexically_normal().string();

    std::vector<fs::path> descriptions;
    for (fs::directory_iterator it(status.root, ec), end; !ec && it != end; it.increment(ec)) {
        if (text::ends_with(it->path().filename().string(), ".model3.json") && exists_file(it->path())) {
            descriptions.push_back(it->path());
        }
    }
    if (descriptions.empty()) {
        status.missing_files = {"*.model3.json"};
        return status;
    }
    std::sort(descriptions.begin(), descriptions.end());
    status.model_json = descriptions.front().string();

    json_io::Json model;
    try {
        model = json_io::read_file(*status.model_json);
    } catch (const std::exception&) {
        status.missing_files = {"model3.json 无法读取"};
        return status;
    }
    json_io::Json references = json_io::Json::object();
    if (model.is_object() && model.contains("FileReferences") && model["FileReferences"].is_object()) {
        references = model["FileReferences"];
    }
    const fs::path folder(status.root);
    std::vector<std::string> missing;

    const std::string moc = references.contains("Moc") ? name_of(references["Moc"]) : "";
    if (moc.empty() || !exists_file(folder / moc)) {
        missing.push_back(moc.empty() ? "*.moc3" : moc);
    }
    if (references.contains("Textures") && references["Textures"].is_array()) {
        for (const auto& entry : references["Textures"]) {
            const std::string texture = name_of(entry);
            if (!texture.empty() && exists_file(folder / texture)) {
                ++status.texture_count;
            } else {
                missing.push_back(texture.empty() ? "texture PNG" : texture);
            }
        }
    }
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
    for (const auto& item : missing) {
        if (std::find(status.missing_files.begin(), status.missing_files.end(), item) == status.missing_files.end()) {
            status.missing_files.push_back(item);
        }
    }
    return status;
}

std::optional<Live2DRuntime> _live2d_runtime_module(const std::string& program_folder)
{
    for (const std::string& candidate :
        {(fs::path(program_folder) / "liblive2d_runtime.so").string(), std::string("liblive2d_runtime.so")}) {
        void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            continue;
        }
        if (void* create = ::dlsym(library, "create_renderer")) {
            return Live2DRuntime{library, create};
        }
        ::dlclose(library);
    }
    return std::nullopt;
}

} // namespace velquin::render
