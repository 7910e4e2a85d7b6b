/*
 * Drives the launcher's entry point, run_launch_pet, with a temporary program folder and home, a
 * made-up environment and fake hooks in place of the renderer probe and the pet. A test sets the
 * configuration, the environment map or a hook, calls run, then checks the exit code, the captured
 * console text and what the hooks recorded. Renderer probes land in requests and started pets in
 * launches; both lists grow over the runs of one test unless it clears them. One test calls
 * plan_launch directly to check the plan as a value.
 */
#include "pet/chat_log_import.hpp"
#include "pet/launch_plan.hpp"
#include "pet/startup.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

// Fixture with working defaults: images usable, renderer available, a pet that returns 0. The
// lambdas capture this and read the members when called, so a test can change env or renderer_ok
// between runs without installing a hook again.
class Startup : public ::testing::Test
{
protected:
    Startup()
    {
        platform.program_folder = program.str();
        platform.home = home.str();
        // An unset name gives nullopt, a name set to "" an empty string. The launcher treats the
        // two differently for PET_MODEL_DIR, so the fake must keep them apart.
        platform.getenv = [this](const std::string& name) -> std::optional<std::string> {
            const auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        hooks.image_library_usable = [] { return true; };
        hooks.renderer_available = [this](const RendererRequest& request) {
            requests.push_back(request);
            return renderer_ok;
        };
        hooks.run_pet = [this](const PetLaunch& launch) {
            // The chat log loads beside the pet; this pet runs until that has ended, so its lines are printed.
            if (launch.chat_history) {
                launch.chat_history->wait();
            }
            launches.push_back(launch);
            return 0;
        };
    }

    struct Result {
        int code;
        std::string out;
        std::string err;
    };

    // Both captures end before the caller checks anything, so gtest's own failure text is not
    // swallowed. The braces of Result evaluate left to right.
    Result run(const std::vector<std::string>& args)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = run_launch_pet(args, platform, hooks);
        Result result{code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
        return result;
    }

    // Tests call this repeatedly and count on the new body replacing the old one; a key left from
    // an earlier row would be a duplicate, which the launcher refuses.
    void write_config(const std::string& body) { program.write("pet_config.ini", "[DEFAULT]\n" + body); }

    testing::TempDir program;
    testing::TempDir home;
    std::map<std::string, std::string> env;
    Platform platform;
    StartupHooks hooks;
    bool renderer_ok = true;
    // Grows per probe, not per run, so a size check needs a clear first, while back() is the last
    // request made.
    std::vector<RendererRequest> requests;
    std::vector<PetLaunch> launches;
};

// Compares the whole of stdout, so an added, missing or reordered line fails. 60 fps gives 1000 /
// 60 = 16.67, cut to 16 ms.
TEST_F(Startup, ReportLinesInOrder)
{
    const auto r = run({"--renderer", "tavi", "--size", "200", "--no-ai"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
        "[启动信息] 当前渲染器=tavi 目标尺寸=200 角色目录=" + program.str()
            + "/tavi\n"
              "[启动信息] 自动提醒：已开启\n"
              "[启动信息] AI回复：已关闭\n"
              "[启动信息] 刷新率=60fps\n");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].refresh_ms, 16);
    EXPECT_TRUE(launches[0].no_ai);
    EXPECT_FALSE(launches[0].no_auto_talk);
}

// The interval is 1000 / fps cut to whole milliseconds, but not below 12: 75 gives 13, while 120
// would give 8 and 200 would give 5, and both become 12. A requested 5 fps is raised to 15, hence
// 66 ms. An explicit --fps beats the smooth switches, --ultra-smooth beats --extra-smooth, and
// --fps 0 counts as not given.
TEST_F(Startup, FramesPerSecond)
{
    struct Row {
        std::vector<std::string> args;
        int fps;
        int interval;
    };
    const std::vector<Row> rows = {{{}, 60, 16},
        {{"--fps", "5"}, 15, 66},
        {{"--fps", "200"}, 200, 12},
        {{"--ultra-smooth"}, 120, 12},
        {{"--extra-smooth"}, 75, 13},
        {{"--ultra-smooth", "--fps", "30"}, 30, 33},
        {{"--extra-smooth", "--ultra-smooth"}, 120, 12},
        {{"--fps", "0", "--extra-smooth"}, 75, 13}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        launches.clear();
        const auto r = run(row.args);
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].fps, row.fps);
        EXPECT_EQ(launches[0].refresh_ms, row.interval);
        // The report shows the accepted rate, not what the interval allows: 200 is printed
        // although 12 ms gives about 83 frames a second.
        EXPECT_NE(r.out.find("[启动信息] 刷新率=" + std::to_string(row.fps) + "fps\n"), std::string::npos);
    }
}

// The value is trimmed and lowercased; an unknown name such as pixels, or an empty value, becomes
// auto instead of an error.
TEST_F(Startup, RenderModeFromConfiguration)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Model_GF ", "model_gf"}, {"TAVI", "tavi"}, {"pixels", "auto"}, {"", "auto"}};
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value);
        write_config("PREFERRED_RENDERER=" + value + "\n");
        requests.clear();
        run({});
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].mode, expected);
    }
    write_config("PREFERRED_RENDERER=model_gf\n");
    requests.clear();
    run({"--renderer", "source"});
    EXPECT_EQ(requests.at(0).mode, "source");
}

// The menu entry starts `--default-renderer tavi`: the setting still wins, the default fills in only for `auto`.
TEST_F(Startup, LauncherDefaultStandsInOnlyWhenNothingIsPreferred)
{
    struct Row {
        std::string preferred;
        std::vector<std::string> args;
        std::string expected;
    };
    // The order is --renderer, then a known PREFERRED_RENDERER, then --default-renderer. pixels is
    // no known mode, so it counts as auto and the default fills in.
    const std::vector<Row> rows = {
        {"puppet", {"--default-renderer", "tavi"}, "puppet"},
        {"", {"--default-renderer", "tavi"}, "tavi"},
        {"auto", {"--default-renderer", "tavi"}, "tavi"},
        {"pixels", {"--default-renderer", "tavi"}, "tavi"},
        {"puppet", {"--renderer", "source", "--default-renderer", "tavi"}, "source"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.preferred + " " + ::testing::PrintToString(row.args));
        write_config("PREFERRED_RENDERER=" + row.preferred + "\n");
        requests.clear();
        run(row.args);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].mode, row.expected);
    }
    // The same unknown name that the configuration tolerates is refused as an argument.
    const auto refused = run({"--default-renderer", "pixels"});
    EXPECT_NE(refused.err.find("argument --default-renderer: invalid choice: 'pixels'"), std::string::npos)
        << refused.err;
}

// Walks through the sources of the folder, one change per run: the environment variable goes
// before the key, and the built-in folders come last. env and the folders made persist from step
// to step, so the order of the blocks matters.
TEST_F(Startup, LayeredModelFolderResolution)
{
    program.mkdir("assets/model_gf");
    program.mkdir("custom");
    // A folder named by the user comes back canonical, and the temporary folder may itself lie
    // behind a symlink, so the expectation is resolved the same way. The built-in folders are
    // expected as plain joined paths.
    const auto canonical = [](const std::string& p) { return std::filesystem::canonical(p).string(); };
    write_config("MODEL_GF_DIR=\"custom\"\n");

    run({});
    EXPECT_EQ(requests.back().model_dir, canonical(program.child("custom")));

    env["PET_MODEL_DIR"] = ""; // exists but empty: hides the key
    run({});
    EXPECT_EQ(requests.back().model_dir, program.child("assets/model_gf"));

    program.mkdir("assets/model_gf_clean");
    run({});
    EXPECT_EQ(requests.back().model_dir, program.child("assets/model_gf_clean"));

    env["PET_MODEL_DIR"] = program.child("custom");
    run({});
    EXPECT_EQ(requests.back().model_dir, canonical(program.child("custom")));

    // PET_MODEL_DIR still names an existing folder here, yet a --model-dir that does not exist
    // leads straight to the built-in folder and not back to the variable.
    run({"--model-dir", "does/not/exist"});
    EXPECT_EQ(requests.back().model_dir, program.child("assets/model_gf_clean"));
}

// Live2D needs both a complete model and the runtime. With either one absent the launcher says why
// on one line and asks for tavi instead.
TEST_F(Startup, Live2DFallsBackToTavi)
{
    program.mkdir("tavi/live2d");
    Live2DReadiness readiness;
    std::vector<std::optional<std::string>> inspected;
    hooks.inspect_live2d = [&](const std::optional<std::string>& dir) {
        inspected.push_back(dir);
        return readiness;
    };
    // Only the model is ready here; runtime_present is first set further down, so the message
    // blames the runtime bridge.
    readiness.model_ready = true;
    auto r = run({"--renderer", "live2d"});
    EXPECT_NE(
        r.out.find("[启动信息] Live2D暂不可用（缺少Live2D运行时桥接模块），自动使用PNG角色\n"), std::string::npos);
    EXPECT_EQ(requests.back().mode, "tavi");
    EXPECT_EQ(inspected.back(), std::filesystem::canonical(program.child("tavi/live2d")).string());

    readiness.model_ready = false;
    readiness.missing_files = {"a.moc3", "texture PNG"};
    r = run({"--renderer", "live2d"});
    EXPECT_NE(r.out.find("Live2D暂不可用（a.moc3, texture PNG）"), std::string::npos);

    // A description listing thousands of absent files gives one short line.
    readiness.missing_files.clear();
    // The message names the first five files and then the total, so even 200000 names stay within
    // the 2000 bytes allowed for the whole output.
    for (int index = 0; index < 200000; ++index) {
        readiness.missing_files.push_back("textures/texture_" + std::to_string(index) + ".png");
    }
    r = run({"--renderer", "live2d"});
    EXPECT_NE(r.out.find("Live2D暂不可用（textures/texture_0.png, textures/texture_1.png, textures/texture_2.png, "
                         "textures/texture_3.png, textures/texture_4.png 等共 200000 项）"),
        std::string::npos);
    EXPECT_LT(r.out.size(), 2000u);

    // Another mode never needs the check.
    const auto before = inspected.size();
    run({"--renderer", "tavi"});
    EXPECT_EQ(inspected.size(), before);

    readiness.model_ready = true;
    readiness.runtime_present = true;
    r = run({"--renderer", "live2d"});
    EXPECT_EQ(requests.back().mode, "live2d");
    EXPECT_EQ(r.out.find("Live2D暂不可用"), std::string::npos);
}

// A size of zero or less counts as not given, so PET_SIZE applies. A start position needs both
// coordinates: --x alone is dropped, while a negative value is kept.
TEST_F(Startup, SizeAndPositionRules)
{
    write_config("PET_SIZE=222\n");
    for (const char* size : {"0", "-5"}) {
        run({"--size", size});
        EXPECT_EQ(requests.back().size, 222);
    }
    run({"--size", "90", "--x", "100"});
    EXPECT_EQ(requests.back().size, 90);
    EXPECT_FALSE(launches.back().start_position.has_value());
    run({"--x", "100", "--y", "-20"});
    EXPECT_EQ(launches.back().start_position, std::make_pair(100, -20));
}

// The value is matched after trimming and without regard to case; empty and unknown values become
// Auto.
TEST_F(Startup, PetWindowKeyReachesTheWindowChoice)
{
    const struct {
        const char* config;
        PetWindowSetting setting;
    } rows[] = {
        {"", PetWindowSetting::Auto},
        {"PET_WINDOW=qt\n", PetWindowSetting::Qt},
        {"PET_WINDOW= Fallback \n", PetWindowSetting::Fallback},
        {"PET_WINDOW=AUTO\n", PetWindowSetting::Auto},
        {"PET_WINDOW=\n", PetWindowSetting::Auto},
        {"PET_WINDOW=glass\n", PetWindowSetting::Auto},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        write_config(row.config);
        run({});
        ASSERT_FALSE(launches.empty());
        EXPECT_EQ(launches.back().pet_window, row.setting);
    }
    // The forcing switches travel beside it; the window choice gives them the last word.
    write_config("PET_WINDOW=qt\n");
    run({"--fallback-window"});
    EXPECT_EQ(launches.back().pet_window, PetWindowSetting::Qt);
    EXPECT_TRUE(launches.back().force_fallback_window);
}

TEST_F(Startup, AutoTalkSwitches)
{
    auto r = run({"--no-reminder"});
    EXPECT_NE(r.out.find("[启动信息] 自动提醒：已关闭"), std::string::npos);
    EXPECT_TRUE(launches.back().no_auto_talk);
    write_config("AUTO_CHAT_ENABLED=off\n");
    r = run({});
    EXPECT_NE(r.out.find("[启动信息] 自动提醒：已关闭"), std::string::npos);
    EXPECT_EQ(r.out.find("AI回复"), std::string::npos);
}

// Builds the plan without starting anything, so Debug lines appear beside the Info ones with no
// console filter between. The refresh rate line is not part of the report, though a full run
// prints it last.
TEST_F(Startup, PlanIsAValueWithItsReportInOrder)
{
    LaunchOptions options;
    options.renderer = "live2d";
    options.no_ai = true;
    options.x = 5;
    options.y = 6;
    env["PET_FORCE_VISIBLE"] = "1";
    const StatePaths paths(platform);
    const PetConfig config = PetConfig::load(paths);
    LaunchProbes probes;
    // Accepts tavi alone, so a plan that kept live2d would be refused.
    probes.renderer_available = [](const RendererRequest& request) { return request.mode == "tavi"; };
    const LaunchPlan plan = plan_launch(options, launch_switches(options, platform), platform, config, paths, probes);

    const std::vector<StartupLine> expected = {
        {StartupLine::Kind::Info, "[启动信息] Live2D暂不可用（*.model3.json），自动使用PNG角色"},
        {StartupLine::Kind::Debug, "模型目录解析: 无"},
        {StartupLine::Kind::Info, "[启动信息] 当前渲染器=tavi 目标尺寸=160 角色目录=" + program.str() + "/tavi"},
        {StartupLine::Kind::Info, "[启动信息] 自动提醒：已开启"},
        {StartupLine::Kind::Info, "[启动信息] AI回复：已关闭"},
        {StartupLine::Kind::Debug, "渲染器可用性检查: mode=tavi, available=True"},
    };
    EXPECT_EQ(plan.report, expected);
    // An unset exit_code means the start goes on; a value means it stops with that code.
    EXPECT_FALSE(plan.exit_code);
    EXPECT_EQ(plan.launch.renderer.mode, "tavi");
    EXPECT_EQ(plan.launch.start_position, std::make_pair(5, 6));
    EXPECT_TRUE(plan.launch.force_visible);
    EXPECT_TRUE(plan.launch.no_ai);
    EXPECT_FALSE(plan.preview_output);

    // Nothing can draw: the plan stops after the report's last line with exit code 1.
    probes.renderer_available = [](const RendererRequest&) { return false; };
    const LaunchPlan refused = plan_launch(options, {}, platform, config, paths, probes);
    ASSERT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.report.back().text, "没有可用角色素材，请放入 tavi、assets/source 或 assets/model_gf");
}

// CHARACTER_DIR: the user's own pose pack for every way the pet is started ("~" is the home folder); --tavi-dir
// still wins; an unset or empty key keeps the built-in character. A pack that cannot be used gives way to the
// built-in one with a line naming the files looked for.
TEST_F(Startup, CharacterFolderFromTheSetting)
{
    home.mkdir("mychar");
    // With a pack set, an automatic start asks for tavi instead of auto, while a preferred
    // renderer keeps its mode and still gets the folder. /elsewhere need not exist, as the fake
    // probe accepts it.
    const struct {
        const char* name;
        std::string config;
        std::vector<std::string> args;
        std::optional<std::string> tavi_dir;
        std::string mode;
    } rows[] = {
        {"unset", "", {"--renderer", "tavi"}, std::nullopt, "tavi"},
        {"empty", "CHARACTER_DIR=\n", {"--renderer", "tavi"}, std::nullopt, "tavi"},
        {"from the home folder", "CHARACTER_DIR=~/mychar\n", {"--renderer", "tavi"}, home.child("mychar"), "tavi"},
        {"an automatic start takes the pack", "CHARACTER_DIR=~/mychar\n", {}, home.child("mychar"), "tavi"},
        {"a preferred renderer still decides",
            "CHARACTER_DIR=~/mychar\nPREFERRED_RENDERER=puppet\n",
            {},
            home.child("mychar"),
            "puppet"},
        {"--tavi-dir wins",
            "CHARACTER_DIR=~/mychar\n",
            {"--renderer", "tavi", "--tavi-dir", "/elsewhere"},
            "/elsewhere",
            "tavi"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_config(row.config);
        launches.clear();
        const auto r = run(row.args);
        EXPECT_EQ(r.code, 0) << r.out;
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].renderer.tavi_dir, row.tavi_dir);
        EXPECT_EQ(launches[0].renderer.mode, row.mode);
    }

    // The pack is unusable (here: the probe refuses it): the built-in character, and the console says why.
    write_config("CHARACTER_DIR=~/mychar\n");
    launches.clear();
    // Refuses a request that names a folder and accepts one without, so the pet can start only
    // from a request with tavi_dir unset.
    hooks.renderer_available = [this](const RendererRequest& request) {
        requests.push_back(request);
        return !request.tavi_dir;
    };
    const auto r = run({"--renderer", "tavi"});
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_FALSE(launches[0].renderer.tavi_dir);
    EXPECT_NE(r.out.find("找不到可用的tavi角色图片：" + home.child("mychar") + " 里需要 idle.png"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("（CHARACTER_DIR），改用内置角色"), std::string::npos) << r.out;
}

// The value is matched after trimming and without regard to case; an unset variable and off both
// leave the switch off.
TEST_F(Startup, KeepSoftAlphaSwitchComesFromTheEnvironment)
{
    run({});
    EXPECT_FALSE(requests.back().keep_soft_alpha);
    env["PET_KEEP_SOFT_ALPHA"] = " Yes";
    run({});
    EXPECT_TRUE(requests.back().keep_soft_alpha);
    env["PET_KEEP_SOFT_ALPHA"] = "off";
    run({});
    EXPECT_FALSE(requests.back().keep_soft_alpha);
}

// Exit code 2 stands for bad arguments, 1 for a start that cannot go on, 0 for help. Argument
// errors go to stderr and leave stdout empty, while the message about absent artwork goes to
// stdout.
TEST_F(Startup, FailuresAndExitCodes)
{
    auto r = run({"--renderer", "bogus"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("invalid choice"), std::string::npos);
    EXPECT_TRUE(r.out.empty());

    r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Velquin启动器"), std::string::npos);

    renderer_ok = false;
    r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("没有可用角色素材，请放入 tavi、assets/source 或 assets/model_gf\n"), std::string::npos);
    EXPECT_EQ(r.out.find("刷新率"), std::string::npos);
    // Restored so that the configuration failures below do not come from the renderer.
    renderer_ok = true;

    write_config("PET_SIZE=big\n");
    r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("PET_SIZE"), std::string::npos);
    // Keys are compared without regard to case, so these two lines are one key given twice, which
    // is refused rather than letting the last value win.
    write_config("PET_SIZE=1\npet_size=2\n");
    r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos);

    hooks.image_library_usable = [] { return false; };
    r = run({});
    EXPECT_EQ(r.code, 1);
    // launches is not cleared in this test, so this covers all the runs above: none of them
    // started a pet.
    EXPECT_TRUE(launches.empty());
}

TEST_F(Startup, DebugLinesOnlyWithDebug)
{
    auto r = run({});
    EXPECT_EQ(r.out.find("[DEBUG]"), std::string::npos);
    r = run({"--debug"});
    EXPECT_NE(r.out.find("[DEBUG] 启动参数: renderer='auto'"), std::string::npos);
    EXPECT_NE(r.out.find("[DEBUG] 模型目录解析: "), std::string::npos);
    EXPECT_NE(r.out.find("[DEBUG] 渲染器可用性检查: mode=auto, available=True"), std::string::npos);
    env["PET_DEBUG"] = "yes";
    r = run({});
    EXPECT_NE(r.out.find("[DEBUG] 启动参数"), std::string::npos);
    env.erase("PET_DEBUG");
    r = run({});
    EXPECT_EQ(r.out.find("[DEBUG]"), std::string::npos);
}

// The broken PET_SIZE would end a normal start with code 1, so getting the panel's 7 shows that
// the panel comes first. The hook receives the full argument list, the switch included, and its
// return value becomes the exit code.
TEST_F(Startup, ControlPanelRunsBeforeAnything)
{
    std::vector<std::string> seen;
    hooks.control_panel = [&](const std::vector<std::string>& args) {
        seen = args;
        return 7;
    };
    write_config("PET_SIZE=broken\n");
    const auto r = run({"--control-panel"});
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(seen, std::vector<std::string>{"--control-panel"});
    EXPECT_TRUE(requests.empty());
}

TEST_F(Startup, ChatLogLines)
{
    write_config("CHAT_LOG_PATH=log.txt\nCHAT_PARTNER_NAME= 小明 \n");
    std::vector<ChatLogRequest> seen;
    ChatLogResult result;
    // result is captured by reference and changed between runs; the fixture's pet has waited for
    // the load by then, so the two do not overlap.
    hooks.load_chat_history = [&](const ChatLogRequest& request) {
        seen.push_back(request);
        if (request.path == "fail.txt") {
            throw std::runtime_error("boom");
        }
        return result;
    };
    result.enabled = true;
    result.summary = "共 3 条";
    result.partner_name = "小明";
    // --chat-log without a value falls back to CHAT_LOG_PATH, and the partner name arrives
    // trimmed. The next run omits the switch and still imports, because the key alone is enough.
    auto r = run({"--chat-log"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "log.txt");
    EXPECT_EQ(seen[0].partner_name, "小明");
    EXPECT_NE(r.out.find("导入聊天记录: log.txt，共 3 条 对方默认识别为：小明\n"), std::string::npos);

    result.enabled = false;
    result.summary = "0 条";
    r = run({});
    EXPECT_NE(r.out.find("聊天记录导入未命中：log.txt\n可能原因：文件不是常见导出格式，或编码异常。示例支持格式：\n"
                         "  张三: 你好\n  [2026-01-01 10:00:00] 张三: 你好\n  10-01 10:00 张三 -> 你好\n\n"
                         "当前解析结果：0 条\n"),
        std::string::npos);

    // A load that throws costs only its console line; the pet starts and the code stays 0.
    r = run({"--chat-log", "fail.txt"});
    EXPECT_NE(r.out.find("加载聊天记录失败: boom\n"), std::string::npos);
    EXPECT_EQ(r.code, 0);
}

// The fake load blocks until the pet releases it, so the pet can run in time only if the start
// does not wait for the log.
TEST_F(Startup, ThePetStartsWhileTheChatLogIsStillLoading)
{
    write_config("CHAT_LOG_PATH=big.txt\n");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    hooks.load_chat_history = [released](const ChatLogRequest&) {
        // Bounded, so a regression that waits for the log before the pet fails instead of hanging.
        released.wait_for(std::chrono::seconds(10));
        ChatLogResult result;
        result.enabled = true;
        result.summary = "共 1 条";
        result.partner_name = "小明";
        return result;
    };
    // Starts as true so that the test also fails if run_pet is not called.
    bool loaded_when_pet_ran = true;
    std::chrono::steady_clock::duration until_pet{};
    const auto start = std::chrono::steady_clock::now();
    hooks.run_pet = [&](const PetLaunch& launch) {
        until_pet = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(launch.chat_history);
        if (launch.chat_history) {
            loaded_when_pet_ran = launch.chat_history->history() != nullptr;
            EXPECT_TRUE(launch.chat_history->style_lines(4).empty());
            // Must come before wait(), which would otherwise sit out the load's ten-second limit.
            release.set_value();
            EXPECT_FALSE(launch.chat_history->wait()); // the fake result carries no history object
        }
        return 0;
    };
    const auto r = run({});
    EXPECT_FALSE(loaded_when_pet_ran);
    // Five seconds is half of what a blocked load takes, so a start that waited for the log fails
    // here while a slow machine still has room.
    EXPECT_LT(until_pet, std::chrono::seconds(5));
    EXPECT_NE(r.out.find("导入聊天记录: big.txt，共 1 条 对方默认识别为：小明\n"), std::string::npos) << r.out;
}

// A preview replaces the start: the picture is written, its path reported, and no pet launched. If
// drawing throws, the exception's text goes to stderr and the exit code is 1.
TEST_F(Startup, PreviewWritesAndStops)
{
    std::string written;
    hooks.render_preview = [&](const RendererRequest&, const std::string& output, const std::string& action) {
        written = output + "|" + action;
    };
    auto r = run({"--preview", "out/p.png", "--preview-action", "wave"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(written, "out/p.png|wave");
    EXPECT_NE(r.out.find("预览图已保存: out/p.png\n"), std::string::npos);
    EXPECT_TRUE(launches.empty());

    hooks.render_preview = [](const RendererRequest&, const std::string&, const std::string&) {
        throw std::runtime_error("disk full");
    };
    r = run({"--preview", "p.png"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("disk full"), std::string::npos);
}

} // namespace
} // namespace velquin
