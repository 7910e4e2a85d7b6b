// The export layouts of the tools people use (QQ's and a WeChat tool's text exports, Telegram's JSON, WhatsApp's
// Android and iOS text exports, HTML pages with message elements or a table): one small log of each in
// tests/fixtures/chat_logs/layouts, the pairs it gives, and the rules behind them where they are subtle.

#include "chat/chat_history.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using Pairs = std::vector<ChatPair>;

std::string layout(const std::string& name)
{
    const char* source = std::getenv("VELQUIN_SOURCE_DIR");
    return (fs::path(source ? source : ".") / "tests/fixtures/chat_logs/layouts" / name).string();
}

// The same evening in every layout; the picture, the sticker and the notices never come back.
const Pairs EVENING = {{"小雨", "在吗"}, {"阿杰", "在的,刚下班"}, {"小雨", "晚上一起吃饭吧 我请客"}, {"阿杰", "好呀"}};

TEST(ChatLogLayouts, EachExportGivesItsSpeakersAndMessages)
{
    const struct {
        const char* file;
        Pairs expected;
    } rows[] = {
        {"qq.txt", EVENING},
        {"wechat_name_first.txt", EVENING},
        {"whatsapp_android.txt", EVENING},
        {"whatsapp_ios.txt", EVENING},
        {"telegram.json",
            {{"小雨", "在吗"},
                {"阿杰", "在的,看这个 https://example.com/snow 好美"},
                {"小雨", "真的好美,晚上一起吃饭吧"},
                {"阿杰", "好呀"}}},
        {"wechat_elements.html",
            {{"小雨", "在吗"},
                {"阿杰", "在的,刚下班 & 到家了"},
                {"小雨", "晚上一起吃饭吧 我请客"},
                {"阿杰", "好呀 😀"}}},
        {"table.html", EVENING},
    };
    // The start-up line each gives is checked where launch_pet's start-up runs (chat_history_launch_test.cpp).
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const ChatHistory history(layout(row.file), "阿杰");
        EXPECT_EQ(history.messages(), row.expected);
        EXPECT_EQ(history.partner_name(), "小雨");
        EXPECT_EQ(history.partner_lines().size(), 2u);
    }
}

TEST(ChatLogLayouts, HeaderLineNamesTheSpeakerBelowIt)
{
    const struct {
        const char* name;
        const char* text;
        Pairs expected;
    } rows[] = {
        {"name, dashed date, seconds", "小雨 2024-03-01 20:15:03\n在吗", {{"小雨", "在吗"}}},
        {"name, slashed date, no seconds", "小雨 2024/3/1 20:15\n在吗", {{"小雨", "在吗"}}},
        {"name, dotted date", "小雨 2024.03.01 20:15:03\n在吗", {{"小雨", "在吗"}}},
        {"name, Chinese date", "小雨 2024年3月1日 20:15:03\n在吗", {{"小雨", "在吗"}}},
        {"name, month and day", "小雨 03-01 20:15\n在吗", {{"小雨", "在吗"}}},
        {"name with a blank, 12-hour time", "Jean Luc 3/1/24, 8:15 PM\n在吗", {{"Jean Luc", "在吗"}}},
        {"Chinese date, then name", "2024年3月1日 20:15:03 小雨\n在吗", {{"小雨", "在吗"}}},
        {"day-first date, then name", "01.03.2024 20:15 小雨\n在吗", {{"小雨", "在吗"}}},
        {"header, lines, next header",
            "小雨 2024-03-01 20:15:03\n在吗\n还在加班?\n\n阿杰 2024-03-01 20:16:00\n刚到家",
            {{"小雨", "在吗 还在加班?"}, {"阿杰", "刚到家"}}},
        // A date and time inside a message after "name:" is part of the message.
        {"time at the end of a message", "小雨: 约在 2024-03-02 10:00", {{"小雨", "约在 2024-03-02 10:00"}}},
        {"time at the start of a message", "小雨: 2024年3月2日 10:00 见", {{"小雨", "2024年3月2日 10:00 见"}}},
        {"spaced hyphen before a message that ends in a time",
            "张三 - 明天 03-01 10:00",
            {{"张三", "明天 03-01 10:00"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_parse_text(row.text), row.expected);
    }
}

TEST(ChatLogLayouts, PhoneExportEntries)
{
    const struct {
        const char* name;
        const char* text;
        Pairs expected;
    } rows[] = {
        {"day-first, 24-hour", "01/03/2024, 20:15 - 小雨: 在吗", {{"小雨", "在吗"}}},
        {"month-first, 12-hour, narrow blank", "3/1/24, 8:15\u202FPM - 小雨: 在吗", {{"小雨", "在吗"}}},
        {"dotted date", "01.03.24, 20:15 - 小雨: 在吗", {{"小雨", "在吗"}}},
        {"a colon in the message stays", "01/03/2024, 20:15 - 小雨: 提醒: 带伞", {{"小雨", "提醒: 带伞"}}},
        // A group's notices name people without "name:"; they are neither speakers nor continuation lines.
        {"notices between entries",
            "01/03/2024, 20:15 - 小雨: 在吗\n01/03/2024, 20:16 - 阿杰 added 小明\n01/03/2024, 20:16 - 小明 left\n"
            "01/03/2024, 20:17 - 阿杰: 欢迎",
            {{"小雨", "在吗"}, {"阿杰", "欢迎"}}},
        {"left-to-right mark before an entry", "\u200E[01/03/2024, 20:15:10] 小雨: 在吗", {{"小雨", "在吗"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_parse_text(row.text), row.expected);
    }
    for (const char* notice : {"Messages and calls are end-to-end encrypted. Tap to learn more.",
             "<Media omitted>",
             "Missed voice call",
             "Missed video call",
             "This message was deleted",
             "image omitted",
             "sticker omitted",
             "<attached: 00000012-PHOTO-2024-03-01-20-16-02.jpg>"}) {
        EXPECT_TRUE(_is_system_line(notice)) << notice;
    }
    for (const char* person : {"I omitted nothing", "Missed you", "encrypted?"}) {
        EXPECT_FALSE(_is_system_line(person)) << person;
    }
}

TEST(ChatLogLayouts, TelegramServiceEntriesGiveNoPairs)
{
    // Even a notice that names someone and carries a text is the messenger's, not theirs.
    EXPECT_EQ(_parse_json(R"({"messages": [
        {"type": "service", "from": "小雨", "text": "小雨 置顶了一条", "members": [{"from": "A", "text": "b"}]},
        {"type": "message", "from": "小雨", "text": ["a", {"type": "italic", "text": "b"}, "c"]}]})"),
        (Pairs{{"小雨", "abc"}}));
}

TEST(ChatLogLayouts, HtmlMessageElements)
{
    const struct {
        const char* name;
        const char* page;
        Pairs expected;
    } rows[] = {
        {"other class names",
            R"(<div class="item"><b class="sender">小雨</b><i class="date">3月1日</i><div class="text">在吗</div></div>)"
            R"(<div class="item"><b class="from">阿杰</b><div class="msg">在的</div></div>)",
            {{"小雨", "在吗"}, {"阿杰", "在的"}}},
        {"compound class names, colon after the name, inline markup",
            R"(<li class="chat-item"><span class="user-name">小雨:</span>)"
            R"(<span class="message-time">20:15</span><p class="msg-content">真<b>的</b>吗</p></li>)",
            {{"小雨", "真的吗"}}},
        {"the text element holds the name and the time",
            R"(<div class="message"><span class="nickname">小雨</span>: <time>20:15</time> 在吗</div>)",
            {{"小雨", "在吗"}}},
        {"names and texts as siblings in one list",
            R"(<div id="log"><p class="time">20:15</p><h3 class="name">小雨</h3><p class="content">在吗</p><p class="content">人呢</p>)"
            R"(<h3 class="name">阿杰</h3><p class="content">在的</p></div>)",
            {{"小雨", "在吗 人呢"}, {"阿杰", "在的"}}},
        // Without a name the element is nobody's: no guess at the speaker.
        {"element without a name",
            R"(<div class="m"><span class="name">小雨</span><time>20:15</time><p class="text">一</p></div>)"
            R"(<div class="m"><p class="text">二</p></div>)",
            {{"小雨", "一"}}},
        // A name and texts without any time are no chat export's markup: the page is read as text.
        {"no time anywhere",
            R"(<h1 class="name">小雨</h1><p class="text">小雨: 在吗</p><p class="text">我: 在的</p>)",
            {{"小雨", "在吗"}, {"我", "在的"}}},
        {"quoted attribute with '>' and a comment with '>'",
            R"(<div class="m" title="a > b"><!-- x > y: z --><span class="name">小雨</span>)"
            R"(<span class="time">20:15</span><p class="text">在吗</p></div>)",
            {{"小雨", "在吗"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_parse_html(row.page), row.expected);
    }
}

TEST(ChatLogLayouts, HtmlTables)
{
    const struct {
        const char* name;
        const char* page;
        Pairs expected;
    } rows[] = {
        {"English header, other column order, cells never closed",
            "<table><tr><td>Sender<td>Time<td>Message\n<tr><td>小雨<td>20:15<td>在吗\n<tr><td>阿杰<td>20:16<td>在的\n"
            "</table>",
            {{"小雨", "在吗"}, {"阿杰", "在的"}}},
        {"title rows before the header, a date row, an empty sender",
            "<table><tr><th colspan=3>与小雨的对话</th></tr><tr><th>时间</th><th>昵称</th><th>消息内容</th></tr>"
            "<tr><td colspan=3>2024-03-01</td></tr><tr><td>20:15</td><td>小雨</td><td>在吗</td></tr>"
            "<tr><td>20:16</td><td></td><td>谁?</td></tr></table>",
            {{"小雨", "在吗"}}},
        // No header row: the table is read as text, as before.
        {"table without a header row", "<table><tr><td>小雨: 在吗</td></tr></table>", {{"小雨", "在吗"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_parse_html(row.page), row.expected);
    }
}

TEST(ChatLogLayouts, HtmlWithoutMarkedUpMessagesIsReadAsText)
{
    // Pages that mark no names up keep their text reading: a class "msg" alone is no message element.
    EXPECT_EQ(_parse_html(R"(<div class="msg me">我: 在吗</div><div class="msg">小雨: 在的 &amp; 你呢</div>)"),
        (Pairs{{"我", "在吗"}, {"小雨", "在的 & 你呢"}}));
    // A "<" that opens no tag is text, and an unterminated tag too.
    EXPECT_EQ(_parse_html("<p>小雨: 1 < 2</p><p>我: 好<b"), (Pairs{{"小雨", "1 < 2"}, {"我", "好<b"}}));
}

} // namespace
} // namespace velquin
