// Runs the real launch_pet program from a temporary program folder and checks what a user sees.

#include "process_runner.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;

// Each test gets its own copy of launch_pet in app/ under a new temporary folder, so whatever a
// test puts in app/ (pet_config.ini, the tavi artwork) is what that copy finds beside itself. The
// program runs with the parent folder as its working directory, which keeps relative output paths
// such as out/rest.png outside app/. Tests prepare files first, then call run() and judge exit
// code, stdout, stderr and files left behind.
class LaunchPetProgram : public ::testing::Test
{
protected:
    LaunchPetProgram()
    {
        // The program folder is the executable's own folder, so give the copy a folder of its own.
        program = folder.child("app/launch_pet");
        // copy_file does not create parent folders, so app/ must exist first.
        fs::create_directories(folder.child("app"));
        fs::copy_file(testing::build_dir() + "/launch_pet", program);
    }

    testing::ProcessResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {})
    {
        // The dashed name is a separate key, so a value passed by the test stays: with
        // PET_DEBUG=on the map holds both "-PET_DEBUG" and "PET_DEBUG", the dashed one sorting
        // first.
        for (const char* name : {"PET_DEBUG", "PET_MODEL_DIR", "PET_LIVE2D_DIR", "PET_FORCE_VISIBLE"}) {
            env.try_emplace(std::string("-") + name, "");
        }
        return testing::run_process(program, args, folder.str(), env);
    }

    testing::TempDir folder;
    std::string program;
};

TEST_F(LaunchPetProgram, HelpAndUsageErrors)
{
    auto r = run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Velquin启动器"), std::string::npos);
    EXPECT_NE(r.out.find("--control-panel"), std::string::npos);

    // "--no" is refused although "--no-chat" exists, while the next test relies on "--rend" being
    // taken as --renderer.
    for (const std::vector<std::string>& args :
        {std::vector<std::string>{"--renderer", "bogus"}, {"--fps", "abc"}, {"--unknown"}, {"--no"}}) {
        SCOPED_TRACE(args.front());
        r = run(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("usage: launch_pet"), std::string::npos);
        EXPECT_NE(r.err.find("launch_pet: error: "), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(LaunchPetProgram, ReportsAndStopsWithoutArtwork)
{
    const auto r = run({"--rend", "tavi", "--size", "180", "--ultra", "--no-chat"});
    EXPECT_EQ(r.exit_code, 1);
    // The whole of stdout is compared, so one extra line fails the test.
    EXPECT_EQ(r.out,
        "[启动信息] 当前渲染器=tavi 目标尺寸=180 角色目录=" + folder.child("app/tavi")
            + "\n[启动信息] 自动提醒：已关闭\n没有可用角色素材，请放入 tavi、assets/source 或 assets/model_gf\n");
}

// A pack of one's own that cannot be used: the start says which files it looked for, and stops.
TEST_F(LaunchPetProgram, AnUnusablePackNamesTheFilesItNeeds)
{
    const std::string pack = folder.mkdir("mychar");
    folder.write("mychar/wave.png", "not a picture");
    const auto r = run({"--renderer", "tavi", "--tavi-dir", pack, "--no-chat"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("找不到可用的tavi角色图片：" + pack + " 里需要 idle.png"), std::string::npos) << r.out;
}

TEST_F(LaunchPetProgram, InvalidConfigurationStopsStartUp)
{
    // Row three repeats a key that differs only in case; in row four C3 opens a two-byte UTF-8
    // sequence that 28 cannot continue.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"[DEFAULT]\nPET_SIZE=huge\n", "PET_SIZE"},
        {"PET_SIZE=100\n", "no section headers"},
        {"[DEFAULT]\nPET_SIZE=100\nPet_Size=120\n", "already exists"},
        {"[DEFAULT]\nPERSONA_PROMPT=\xC3\x28\n", "utf-8"},
    };
    for (const auto& [body, message] : rows) {
        SCOPED_TRACE(message);
        folder.write("app/pet_config.ini", body);
        const auto r = run({});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

TEST_F(LaunchPetProgram, DebugFromEnvironment)
{
    const auto r = run({}, {{"PET_DEBUG", "on"}});
    EXPECT_NE(r.out.find("[DEBUG] 启动参数: "), std::string::npos);
    EXPECT_NE(r.out.find("[DEBUG] 渲染器可用性检查: mode=auto, available=False"), std::string::npos);
}

TEST_F(LaunchPetProgram, PreviewWritesTheDefaultCharacter)
{
    // Without this artwork the program would stop with exit code 1, as in
    // ReportsAndStopsWithoutArtwork.
    fs::copy(testing::build_dir() + "/tavi", folder.child("app/tavi"), fs::copy_options::recursive);
    auto r = run({"--preview", "out/nested/look.png"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("预览图已保存: out/nested/look.png\n"), std::string::npos);
    const std::string look = folder.read("out/nested/look.png");
    // A PNG file starts with byte 0x89, so the letters sit at offsets 1 to 3.
    EXPECT_EQ(look.substr(1, 3), "PNG");
    EXPECT_FALSE(fs::exists(folder.child("app/pet_process.pid")));

    for (const char* action : {"wave", "sleep", "typing", "drag", "stretch"}) {
        SCOPED_TRACE(action);
        r = run({"--renderer", "tavi", "--preview", std::string("out/") + action + ".png", "--preview-action", action});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::exists(folder.child(std::string("out/") + action + ".png")));
    }
    // An unknown action draws the resting pose of the pose renderer.
    ASSERT_EQ(run({"--renderer", "tavi", "--preview", "out/rest.png", "--preview-action", "rest"}).exit_code, 0);
    ASSERT_EQ(
        run({"--renderer", "tavi", "--preview", "out/unknown.png", "--preview-action", "no_such_action"}).exit_code, 0);
    // Comparing bytes requires the same pose to render and encode identically in two separate
    // runs.
    EXPECT_EQ(folder.read("out/unknown.png"), folder.read("out/rest.png"));

    // A preview that cannot be written reports the error and exits 1.
    folder.write("blocker", "");
    // blocker is a regular file, so no folder of that name can be made to hold x.png.
    r = run({"--preview", "blocker/x.png"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(r.err.empty());
}

// The start of the pet puts an autostart entry an older Velquin wrote for it in the current form (before it looks
// for a display: a login that finds none still gets the entry fixed for the next).
TEST_F(LaunchPetProgram, StartRewritesItsOlderAutostartEntry)
{
    fs::create_directory_symlink(testing::build_dir() + "/tavi", folder.child("app/tavi"));
    const std::string app = folder.child("app");
    folder.write("config/autostart/velquin.desktop",
        "[Desktop Entry]\nType=Application\nName=Velquin\nComment=桌面上的陪伴小精灵\nExec=" + program
            + " --renderer tavi\nPath=" + app + "\nIcon=velquin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    const auto r =
        run({"--renderer", "tavi", "--no-chat"}, {{"XDG_CONFIG_HOME", folder.child("config")}, {"-DISPLAY", ""}});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("[启动信息] 已把旧格式的开机启动项更新为新格式"), std::string::npos) << r.out;
    const std::string entry = folder.read("config/autostart/velquin.desktop");
    EXPECT_NE(entry.find("\nTryExec=" + program + "\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Path="), std::string::npos) << entry;
}

} // namespace
} // namespace velquin
