/*
 * Checks the lines of text the panel shows about the pet: its running state, its memory and its
 * settings. The running state and memory are read straight from files, so each row writes one
 * file, or none, and compares the whole line. Appearance, chat and AI lines are built from
 * settings read once out of the configuration. Time is passed in as a number, so the age of a
 * status is exact and no test waits.
 */
#include "panel/status_text.hpp"
#include "panel_fixture.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

using testing::PanelFixture;

// Seconds since 1970, large enough to resemble a real clock while halves such as 10.5 stay exact
// in a double.
constexpr double kNow = 1'800'000'000.0;

std::string status_json(const std::string& fields)
{
    // The comma is added only with further fields, as a trailing one would make the JSON invalid.
    return "{\"running\": true" + (fields.empty() ? std::string() : ", " + fields) + "}";
}

TEST(RuntimeStatusText, Lines)
{
    struct Row {
        const char* name;
        std::string file; // empty: no file
        const char* expected;
    };
    // Status times are written as decimals by to_string, because streaming a double this large
    // could shorten it and lose the seconds.
    const std::string fresh = "\"updated_at\": " + std::to_string(kNow - 1.0);
    // A status is stale only when more than 10 seconds old: exactly 10 still runs, and 10.5 is
    // stale but shown as 10. A future time counts as running, and an absurd age is capped at
    // 1000000000000000. Absent action, mode and detail get default words, unknown names appear
    // raw, and a zero PID, empty queue or blank label is left out. Slow breathing shows at rest,
    // but not in quiet mode.
    const Row rows[] = {
        {"no file", "", "运行：未检测到Velquin状态"},
        {"not an object", "[1, 2]", "运行：状态文件格式异常"},
        {"broken JSON", "{\"running\": tr", "运行：状态文件格式异常"},
        {"10.5 s old",
            status_json("\"updated_at\": " + std::to_string(kNow - 10.5)),
            "运行：未运行或状态过期（10 秒前）"},
        {"exactly 10 s old",
            status_json("\"updated_at\": " + std::to_string(kNow - 10.0)),
            "运行：已运行    动作 站姿    模式 陪伴    细腻度 稳定"},
        {"future time",
            status_json("\"updated_at\": " + std::to_string(kNow + 500.0)),
            "运行：已运行    动作 站姿    模式 陪伴    细腻度 稳定"},
        {"updated_at a word", status_json("\"updated_at\": \"soon\""), "运行：状态读取失败"},
        {"updated_at before any clock",
            status_json("\"updated_at\": -3.3e42"),
            "运行：未运行或状态过期（1000000000000000 秒前）"},
        {"everything shown",
            status_json(fresh
                + ", \"pid\": 4242, \"action\": \"drag\", \"mode\": \"lively\", \"motion_detail\": \"expressive\", "
                  "\"sequence_label\": \"打招呼\", \"sequence_caption\": \"挥挥手\", \"queue_count\": 2, "
                  "\"ai_busy\": true, \"chat_visible\": true"),
            "运行：已运行    动作 拖动    模式 活泼    细腻度 明显    流程 打招呼    步骤 挥挥手    队列剩余 2    AI "
            "回复中    "
            "气泡显示中    PID 4242"},
        {"raw names, pid 0, queue 0, blank labels",
            status_json(fresh
                + ", \"pid\": 0, \"action\": \"jump\", \"mode\": \"party\", \"queue_count\": 0, "
                  "\"sequence_label\": \"  \""),
            "运行：已运行    动作 jump    模式 party    细腻度 稳定"},
        {"an action the pet plays on its own",
            status_json(fresh + ", \"action\": \"look\""),
            "运行：已运行    动作 看着你    模式 陪伴    细腻度 稳定"},
        {"slow breath at rest",
            status_json(fresh + ", \"idle_breathe\": true, \"action\": \"rest\""),
            "运行：已运行    动作 站姿    模式 陪伴    细腻度 稳定    慢呼吸"},
        {"no slow breath in quiet mode",
            status_json(fresh + ", \"idle_breathe\": true, \"action\": \"rest\", \"mode\": \"quiet\""),
            "运行：已运行    动作 站姿    模式 安静    细腻度 稳定"},
        {"queue count a word", status_json(fresh + ", \"queue_count\": \"many\""), "运行：状态读取失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PanelFixture panel;
        const std::string path = panel.paths.pet_status_file();
        if (!row.file.empty()) {
            // A UTF-8 byte order mark precedes each file, so the reader has to skip it before
            // parsing.
            PanelFixture::write_file(path, "\xEF\xBB\xBF" + row.file);
        }
        EXPECT_EQ(runtime_status_text(path, kNow), row.expected);
    }
}

TEST(RuntimeStatusText, WithoutUpdatedAtTheFileTimeCounts)
{
    PanelFixture panel;
    const std::string path = panel.paths.pet_status_file();
    PanelFixture::write_file(path, status_json("\"action\": \"wave\""));
    const auto written = std::filesystem::last_write_time(path);
    // The file clock may count from a different starting point than the system clock, so the time
    // is converted before it is used as seconds since 1970.
    const double mtime =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    EXPECT_EQ(runtime_status_text(path, mtime + 5.0), "运行：已运行    动作 挥手    模式 陪伴    细腻度 稳定");
    // Without updated_at the age comes from the file: 30.9 seconds is past the limit and is cut to
    // 30.
    EXPECT_EQ(runtime_status_text(path, mtime + 30.9), "运行：未运行或状态过期（30 秒前）");
}

TEST(MemorySummary, Cases)
{
    struct Row {
        const char* name;
        const char* file; // nullptr: no file
        const char* expected;
    };
    // The second number adds facts, preferences and notes: 1 + 2 + 0 gives 3, whatever type the
    // entries have. A value that is not a list counts as one if it holds something, so the object
    // counts while 0 and the empty text do not.
    const Row rows[] = {
        {"no file", nullptr, "记忆：暂无"},
        {"counts the lists",
            R"({"recent_turns": [{}, {}, {}], "facts": ["a"], "preferences": [{"text": "x"}, 3], "notes": []})",
            "记忆：3 条最近对话，3 条偏好/备注"},
        {"non-list values count as one",
            R"({"recent_turns": "text", "facts": {"a": 1}, "notes": 0, "preferences": ""})",
            "记忆：1 条最近对话，1 条偏好/备注"},
        {"empty object", "{}", "记忆：0 条最近对话，0 条偏好/备注"},
        {"not an object", "[1]", "记忆：文件格式不正确"},
        {"unreadable", "{broken", "记忆：文件存在，但读取失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PanelFixture panel;
        const std::string path = panel.config.memory_file();
        // Null means no file, which differs from a file holding an empty object: 暂无 against two
        // zeros.
        if (row.file) {
            PanelFixture::write_file(path, row.file);
        }
        EXPECT_EQ(memory_summary(path), row.expected);
    }
}

TEST(InformationLines, FromTheConfiguration)
{
    PanelFixture panel;
    // The opacity is given as a fraction and shown as 90%, and yes and 0 are read as on and off.
    // Slow breathing and memory are not set here, so their defaults, off and on, appear in the
    // lines.
    panel.write_config("PET_SIZE=200\nPET_OPACITY=0.9\nPET_ACTIVITY_MODE=quiet\nPET_MOTION_DETAIL=natural\n"
                       "PET_AUTO_BIG_ACTIONS=yes\nREPLY_STYLE=clingy\nREPLY_LENGTH=long\nAUTO_CHAT_ENABLED=0\n"
                       "DEEPSEEK_TIMEOUT=9\nDEEPSEEK_API_KEY=sk-x\n");
    const PanelSettings settings = read_settings(panel.config);
    EXPECT_EQ(appearance_line(settings),
        "外观：大小 200    透明度 90%    动作模式：安静    动作细腻度：自然    自动大动作：开    慢呼吸：关    "
        "角色：Velquin");
    EXPECT_EQ(chat_line(settings), "聊天：回复风格 黏人 / 多说一点    主动发言：关    记忆功能：开    AI 等待：9 秒");
    EXPECT_EQ(ai_line(settings), "AI：已设置");
    // The temporary fixture lives until the end of this statement, so its folder still exists
    // while the settings are read.
    EXPECT_EQ(ai_line(read_settings(PanelFixture().config)), "AI：未设置，会使用本地回复");
}

} // namespace
} // namespace velquin::panel
