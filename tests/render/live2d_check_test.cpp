/*
 * Builds model folders in temporary directories, runs inspect_live2d_model on them and compares
 * the status it returns with a table of expectations. One test varies the folder's content, the
 * next varies how the folder argument turns into a root, and the last checks that a leading ~ is
 * expanded by expand_folders before the check sees the path. The last two depend on the current
 * folder, which in_folder switches for the whole process, so they must not share a process with
 * threads that use relative paths.
 */
#include "render/asset_folder.hpp"
#include "render/live2d_check.hpp"
#include "render/live2d_model_fixture.hpp"
#include "render/live2d_renderer.hpp"
#include "render/pet_renderer.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin::render
{
namespace
{

namespace fs = std::filesystem;
using velquin::testing::TempDir;

using velquin::testing::kCompleteModel;
using velquin::testing::write_complete_model;

/// Runs `body` with the process's current folder set to `folder`, restoring it afterwards.
template <typename Body> auto in_folder(const std::string& folder, Body body)
{
    const fs::path before = fs::current_path();
    // This switch stands before the try block: if the folder cannot be entered, the exception
    // leaves with the current folder unchanged and nothing has to be restored.
    fs::current_path(folder);
    try {
        // The result is held in a local so that the old folder is back before the caller sees it.
        // The body must therefore return a value; a void body would not compile.
        auto result = body();
        fs::current_path(before);
        return result;
    } catch (...) {
        // A throwing body must not leave later tests resolving relative paths from a temporary
        // folder that is about to be deleted.
        fs::current_path(before);
        throw;
    }
}

TEST(Live2DModelCheck, StatusCases)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // path in the model folder, content
        // Compared as a whole vector, so order and repeats count. With an empty Moc, textures
        // "t.png", "", "t.png" and physics "gone.json", the result is "*.moc3", "t.png" once,
        // "texture PNG" for the empty name, then "gone.json".
        std::vector<std::string> missing;
        // Counts textures that were found, not those named: t1.png present and t2.png absent gives
        // 1.
        int textures;
        // Also counts found files only. kCompleteModel names two usable motions under Idle; the
        // empty File, the bare 7 and the group that is not an array add neither a count nor a
        // missing entry.
        int motions;
        bool physics;
        // An empty missing list is not enough: a description whose Textures is a plain string
        // reports nothing missing, yet has 0 textures and is not ready. Motions and physics are
        // optional, but once named in a usable form their files must exist.
        bool ready;
        const char* model_json; // file name, or "" for none
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"empty folder", {}, {"*.model3.json"}, 0, 0, false, false, ""},
        {"only other files", {{"model.json", kCompleteModel}, {"m.moc3", "x"}}, {"*.model3.json"}, 0, 0, false, false, ""},
        {"a folder named like a description is not one",
            {{"dir.model3.json/x", "x"}}, {"*.model3.json"}, 0, 0, false, false, ""},
        {"absent moc, one of two textures absent",
            {{"a.model3.json", R"({"FileReferences": {"Moc": " m.moc3 ", "Textures": ["t1.png", "t2.png"]}})"},
                {"t1.png", "x"}},
            {"m.moc3", "t2.png"}, 1, 0, false, false, "a.model3.json"},
        {"complete with physics and motions",
            {{"model.model3.json", kCompleteModel}, {"m.moc3", "x"}, {"t.png", "x"}, {"p.physics3.json", "x"},
                {"a.motion3.json", "x"}, {"b.motion3.json", "x"}},
            {}, 1, 2, true, true, "model.model3.json"},
        {"a missing motion makes it not ready",
            {{"model.model3.json", kCompleteModel}, {"m.moc3", "x"}, {"t.png", "x"}, {"p.physics3.json", "x"},
                {"a.motion3.json", "x"}},
            {"b.motion3.json"}, 1, 1, true, false, "model.model3.json"},
        {"one missing texture named twice, empty names",
            {{"a.model3.json", R"({"FileReferences": {"Moc": "", "Textures": ["t.png", "", "t.png"],
                "Physics": "gone.json"}})"}},
            {"*.moc3", "t.png", "texture PNG", "gone.json"}, 0, 0, false, false, "a.model3.json"},
        {"no textures at all",
            {{"a.model3.json", R"({"FileReferences": {"Moc": "m.moc3", "Textures": "t.png"}})"}, {"m.moc3", "x"}},
            {}, 0, 0, false, false, "a.model3.json"},
        {"files in sub-folders, names with a byte-order mark and spaces",
            {{"a.model3.json", "\xEF\xBB\xBF" R"({"FileReferences": {"Moc": "moc/m.moc3",
                "Textures": [" tex/t.png "], "Motions": {"Idle": [{"File": "motions/a.motion3.json "}]}}})"},
                {"moc/m.moc3", "x"}, {"tex/t.png", "x"}, {"motions/a.motion3.json", "x"}},
            {}, 1, 1, false, true, "a.model3.json"},
        {"a number is a name as text; a folder is not a file",
            {{"a.model3.json", R"({"FileReferences": {"Moc": 7, "Textures": ["tex"], "Physics": null}})"},
                {"tex/t.png", "x"}},
            {"7", "tex"}, 0, 0, false, false, "a.model3.json"},
        {"references that are not an object read as empty",
            {{"a.model3.json", R"({"FileReferences": "m.moc3"})"}, {"m.moc3", "x"}},
            {"*.moc3"}, 0, 0, false, false, "a.model3.json"},
        {"a description that is not an object",
            {{"a.model3.json", R"(["m.moc3"])"}, {"m.moc3", "x"}},
            {"*.moc3"}, 0, 0, false, false, "a.model3.json"},
        {"motions that are not an object are skipped",
            {{"a.model3.json", R"({"FileReferences": {"Moc": "m.moc3", "Textures": ["t.png"],
                "Motions": [{"File": "gone.motion3.json"}]}})"}, {"m.moc3", "x"}, {"t.png", "x"}},
            {}, 1, 0, false, true, "a.model3.json"},
        {"the description sorting first is used",
            {{"b.model3.json", kCompleteModel}, {"a.model3.json", R"({"FileReferences": []})"}},
            {"*.moc3"}, 0, 0, false, false, "a.model3.json"},
        {"unreadable description",
            {{"a.model3.json", "{not json"}, {"m.moc3", "x"}},
            {"model3.json 无法读取"}, 0, 0, false, false, "a.model3.json"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Made explicitly because the first row writes no files; without it that row would test an
        // absent folder instead of an empty one.
        dir.mkdir("model");
        for (const auto& [path, content] : row.files) {
            dir.write("model/" + path, content);
        }
        const Live2DModelStatus status = inspect_live2d_model(dir.child("model"), dir.str());
        EXPECT_EQ(status.root, dir.child("model"));
        EXPECT_EQ(status.missing_files, row.missing);
        EXPECT_EQ(status.texture_count, row.textures);
        EXPECT_EQ(status.motion_count, row.motions);
        EXPECT_EQ(status.has_physics, row.physics);
        EXPECT_EQ(status.model_ready(), row.ready);
        // An absent model_json is read as "", so one comparison serves rows with and without a
        // description. Where several descriptions exist, the full path also proves which one was
        // picked.
        EXPECT_EQ(status.model_json.value_or(""),
            std::string(row.model_json).empty() ? "" : dir.child("model/" + std::string(row.model_json)));
    }
}

TEST(Live2DModelCheck, FolderResolution)
{
    // The program folder holds a complete default model; "cwd" is the current folder during the check and holds
    // another complete model in "rel".
    TempDir program;
    write_complete_model(program, "tavi/live2d");
    write_complete_model(program, "cwd/rel");
    // Serves two rows: as an existing folder without a description, and as the step that
    // "empty/../rel/." enters and leaves again.
    program.mkdir("cwd/empty");
    struct Row {
        const char* name;
        std::optional<std::string> live2d_dir;
        std::string root; // below the program folder
        bool ready;
    };
    const std::vector<Row> rows = {
        {"absent means tavi/live2d in the program folder", std::nullopt, "tavi/live2d", true},
        {"empty means the same", std::string(), "tavi/live2d", true},
        {"a relative folder is taken from the current folder", std::string("rel"), "cwd/rel", true},
        {"dot segments are removed", std::string("empty/../rel/."), "cwd/rel", true},
        {"a trailing separator is dropped", program.child("cwd/rel/"), "cwd/rel", true},
        {"an absolute folder is used as given", program.child("cwd/empty"), "cwd/empty", false},
        {"a folder that does not exist reads like an empty one", program.child("gone"), "gone", false},
        // The check itself never expands "~": that is done once, by the renderer facade (below).
        {"a leading ~ is a folder name here", std::string("~/rel"), "cwd/~/rel", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the call runs inside the switched folder. Its status is returned by value and
        // examined after the old folder is back, so the root must already be absolute to match.
        const Live2DModelStatus status =
            in_folder(program.child("cwd"), [&] { return inspect_live2d_model(row.live2d_dir, program.str()); });
        EXPECT_EQ(status.root, program.child(row.root));
        EXPECT_EQ(status.model_ready(), row.ready);
        // Rows that are not ready here have no description at all, rather than an incomplete
        // model, so a single flag predicts both readiness and the presence of model_json.
        EXPECT_EQ(status.model_json.has_value(), row.ready);
        if (!row.ready) {
            EXPECT_EQ(status.missing_files, std::vector<std::string>{"*.model3.json"});
        }
    }
}

TEST(Live2DModelCheck, HomeFolderComesFromTheRendererFolders)
{
    // The model lives under a made-up home folder; a bridge beside the program makes `available` depend only on
    // where the check looks.
    TempDir program;
    TempDir home;
    // The model sits two levels below the home folder, so "~" alone expands correctly and still
    // finds no description there.
    write_complete_model(home, "pets/model");
    fs::copy_file(LIVE2D_TEST_BRIDGE, program.path() / live2d_runtime_file_name());
    struct Row {
        const char* name;
        std::string live2d_dir;
        std::string home;
        bool available;
    };
    const std::vector<Row> rows = {
        {"~/ is the given home", "~/pets/model", home.str(), true},
        {"~ alone is the home folder itself", "~", home.str(), false},
        {"another home does not hold the model", "~/pets/model", program.str(), false},
        {"no home leaves ~ as a folder name", "~/pets/model", "", false},
        {"~user is not expanded", "~other/pets/model", home.str(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RendererFolders folders;
        folders.live2d_dir = row.live2d_dir;
        folders.home = row.home;
        // From the home folder, so an unexpanded "~/pets/model" cannot be found by accident either.
        const auto [available, ready] = in_folder(home.str(), [&] {
            // PetRenderer::available receives the folders unexpanded and has to deal with ~
            // itself, while inspect_live2d_model needs expand_folders called first. Taking both
            // answers from the same current folder shows that the two routes agree.
            return std::make_pair(PetRenderer::available("live2d", folders, program.str()),
                inspect_live2d_model(expand_folders(folders).live2d_dir, program.str()).model_ready());
        });
        EXPECT_EQ(available, row.available);
        // With the bridge in place for every row, readiness of the model alone decides
        // availability, hence the shared expectation.
        EXPECT_EQ(ready, row.available);
    }
    // The expanded folder is what the check reports as its root.
    RendererFolders folders;
    folders.live2d_dir = "~/pets/model";
    folders.home = home.str();
    EXPECT_EQ(inspect_live2d_model(expand_folders(folders).live2d_dir, program.str()).root, home.child("pets/model"));
}

} // namespace
} // namespace velquin::render
