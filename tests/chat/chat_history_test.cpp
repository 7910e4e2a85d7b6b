// Imported chat logs: line normalisation, the line tests, the text, HTML and JSON readers, cleaning, speaker
// inference, the summary texts and the tone samples, over small logs in every shape an export comes in.

#include "chat/chat_history.hpp"
#include "chat/chat_history_text.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using Pairs = std::vector<ChatPair>;

// Returns the path as a string because the folder test compares it literally with source_paths().
std::string fixture(const std::string& name)
{
    const char* source = std::getenv("VELQUIN_SOURCE_DIR");
    return (fs::path(source ? source : ".") / "tests/fixtures/chat_logs" / name).string();
}

TEST(ChatLogLines, Normalisation)
{
    // In the second row "&ampx" has no semicolon, so the longest known name at its start, amp, is
    // replaced and the x stays; "&notit;" becomes the not sign followed by "it;". In the third row
    // 128 turns into the euro sign, 0 and the surrogate D800 into U+FFFD, and the control
    // character 1 disappears. Full-width digits and colons become ASCII, which lets later steps
    // look for one kind of colon.
    const struct {
        const char* name;
        const char* line;
        const char* expected;
    } rows[] = {
        {"named, decimal and hex references", "x &lt;b&gt; &amp; &hearts; &#65;&#x42;", "x <b> & ♥ AB"},
        {"name without semicolon and longest prefix", "&ampx &notit; &copy", "&x ¬it; ©"},
        {"broken numeric references", "a&#128;b&#0;c&#xD800;d&#1;e", "a€b\uFFFDc\uFFFDde"},
        {"unknown reference kept", "&zzz; & done", "&zzz; & done"},
        {"zero-width space and full-width forms", "张\u200B三：１２３", "张三:123"},
        {"byte-order marks and blanks", " \uFEFF\uFEFF张三: 你好 ", "张三: 你好"},
        {"bracketed tag", "[2024-03-01 20:15:03] 张三: 你好", "张三: 你好"},
        {"bare date and time", "2024/3/1T8:05:07.123 张三: 你好", "张三: 你好"},
        {"date and time removed twice", "2024-03-01 20:15:03 20:15 张三: 你好", "张三: 你好"},
        {"month-day with arrow", "10-01 10:00 -> 张三: 你好", "张三: 你好"},
        {"angle group", "<小雨> 你好", "你好"},
        {"date alone becomes empty", "2024-03-01 20:15:03", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_normalize_line(row.line), row.expected);
    }
    // Both lines are reduced to the bare name, so the text alone cannot tell them apart. The flag
    // reports a bare date and time at the start and stays false for a bracketed tag.
    EXPECT_TRUE(normalize_chat_line("2024-03-01 20:15:03 小雨").time_removed);
    EXPECT_FALSE(normalize_chat_line("[2024-03-01 20:15:03] 小雨").time_removed);
}

TEST(ChatLogLines, TimestampAndSystemLineTests)
{
    // A stamp needs a date and a time; the year, the seconds and leading zeros may be missing.
    for (const char* stamp : {"2024年3月1日 20:15", "2024年03月01日 8:05:09", "2024-03-01 20:15", "3/1 20:15:00"}) {
        EXPECT_TRUE(_looks_like_timestamp(stamp)) << stamp;
    }
    // A date alone, a time alone and a stamp followed by a name must all fail. If the last one
    // passed, a header line with a name on it would be taken for a plain time line.
    for (const char* other : {"", "2024年3月1日", "20:15", "2024-03-01 20:15 小雨", "小雨"}) {
        EXPECT_FALSE(_looks_like_timestamp(other)) << other;
    }
    // An empty line counts as a system line too. A placeholder such as [图片] also marks the line
    // when it stands after a speaker.
    for (const char* system : {"",
             "--- 以上为历史 ---",
             "=== 2024 ===",
             "张三: [图片]",
             "有新消息",
             "你撤回了一条消息",
             "message deleted",
             "System notice"}) {
        EXPECT_TRUE(_is_system_line(system)) << system;
    }
    // Near misses: the word system with nothing after it, two dashes without a closing run, and
    // the word 图片 without brackets are ordinary chat text.
    for (const char* person : {"张三: 你好", "system", "-- 签名", "图片很好看"}) {
        EXPECT_FALSE(_is_system_line(person)) << person;
    }
}

// Feeds whole texts to _parse_text and compares the pairs in order. The rows fix which separators
// split a name from its message, what counts as a continuation and which lines vanish.
TEST(ChatLogText, LineLayout)
{
    // A line without a speaker is joined to the message before it with one blank, or dropped when
    // no speaker has come yet. A system line goes even when it names a speaker, as 我: 收到消息了 does.
    // A hyphen separates only with blanks around it, so Jean-Luc stays one name, while the arrow
    // works without blanks and must not leave its > at the start of the message.
    const struct {
        const char* name;
        const char* text;
        Pairs expected;
    } rows[] = {
        {"documented three lines",
            "张三: 你好\n我: 在呢\n张三: 今天好累",
            {{"张三", "你好"}, {"我", "在呢"}, {"张三", "今天好累"}}},
        {"bracketed and bare date prefixes",
            "[2024-03-01 20:15:03] 张三: 你好\n2024-03-01 20:15:03 张三: 你好",
            {{"张三", "你好"}, {"张三", "你好"}}},
        {"continuation line", "张三: 你好\n今天怎么样\n还好吗", {{"张三", "你好 今天怎么样 还好吗"}}},
        {"free line before any speaker is dropped", "随便写的\n张三: 你好", {{"张三", "你好"}}},
        {"system lines dropped", "张三: [图片]\n我: 收到消息了\n张三: 好", {{"张三", "好"}}},
        {"full-width colon, tab and spaced hyphen",
            "小雨：你好\n小雨\t在吗\n张三 - 嗯",
            {{"小雨", "你好"}, {"小雨", "在吗"}, {"张三", "嗯"}}},
        {"arrow keeps no '>'", "10-01 10:00 张三 -> 你好\n小雨->好的", {{"张三", "你好"}, {"小雨", "好的"}}},
        {"angle brackets leave the name", "张<三>: 你好", {{"张三", "你好"}}},
        {"empty message after colon is no pair", "张三: \n我: 嗯", {{"我", "嗯"}}},
        {"CR, CR LF and U+2028 break lines",
            "张三: 一\r我: 二\r\n张三: 三\u2028我: 四",
            {{"张三", "一"}, {"我", "二"}, {"张三", "三"}, {"我", "四"}}},
        // A name on its own line owns the next line; it used to be glued to the previous speaker's message.
        {"name-only line starts that speaker's message",
            "我: 在吗\n小雨:\n你好呀\n今天下雪了",
            {{"我", "在吗"}, {"小雨", "你好呀 今天下雪了"}}},
        // The messenger header layout: date, time and name, the message on the following lines.
        {"date-and-name header names the next speaker",
            "2024-03-01 20:15:03 我\n在吗\n\n2024-03-01 20:16:10 小雨\n你好呀\n今天下雪了\n2024-03-01 20:17:00 "
            "我\n好冷",
            {{"我", "在吗"}, {"小雨", "你好呀 今天下雪了"}, {"我", "好冷"}}},
        // A URL alone on a line is part of the message, not a speaker "https".
        {"URL is no name",
            "小雨: 看这个\nhttps://example.com/a\n我: 好",
            {{"小雨", "看这个 https://example.com/a"}, {"我", "好"}}},
        {"URL after a name stays whole", "小雨: https://example.com/a-b", {{"小雨", "https://example.com/a-b"}}},
        // A hyphen inside a word belongs to the name.
        {"hyphenated name", "Jean-Luc: 你好\nJean-Luc - 再见", {{"Jean-Luc", "你好"}, {"Jean-Luc", "再见"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_parse_text(row.text), row.expected);
    }
}

TEST(ChatLogText, AHugeLineWithoutSeparatorsCostsOnlyItsOwnText)
{
    // Five megabytes of one character in the middle of a log: the patterns would give up on it (match limit), which
    // used to lose every line of the file.
    const std::string log = "张三: 你好\n" + std::string(5 << 20, 'a') + "\n我: 在呢\n张三: " + std::string(9000, 'b');
    // Holds three speaker lines and one line of 5,242,880 letters between them, which has no
    // separator and so continues the first message.
    const Pairs pairs = _parse_text(log);
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, "张三");
    // Nine bytes are six for the two Chinese characters, one for the joining blank and two
    // letters.
    EXPECT_EQ(pairs[0].second.substr(0, 9), "你好 aa") << "a long line still continues the message before it";
    EXPECT_EQ(pairs[1], (ChatPair{"我", "在呢"}));
    EXPECT_EQ(pairs[2].first, "张三");
    EXPECT_EQ(_cleanup_parsed_lines(_parse_text("张三: " + std::string(9000, 'b'))).size(), 1u)
        << "a long message of its own is kept, cut like any other";
}

TEST(ChatLogText, BlockLayoutWinsFromThreeBlocks)
{
    // The colon inside the first message would make a pair ("提醒", "带伞") in the line layout.
    const std::string blocks = "小雨\n2024年3月1日 20:15\n提醒: 带伞\n\n我\n2024年3月1日 20:16\n好的\n小雨\n"
                               "2024年3月1日 20:17:30\n晚安\n";
    // A block is a line with the name, a line with the stamp and then the message. An empty line
    // between blocks is optional: the text has one before 我 and none before the second 小雨.
    EXPECT_EQ(_parse_text(blocks), (Pairs{{"小雨", "提醒: 带伞"}, {"我", "好的"}, {"小雨", "晚安"}}));

    // The same opening with one block less. In the line layout 小雨 has no speaker before it and is
    // dropped, each stamp splits at its first colon into a name ending in 20 and a message, and 我
    // continues 带伞.
    const std::string two_blocks = "小雨\n2024年3月1日 20:15\n提醒: 带伞\n我\n2024年3月1日 20:16\n好的\n";
    // Two blocks are not enough: the line layout reads the same text, colon by colon.
    EXPECT_EQ(_parse_text(two_blocks),
        (Pairs{{"2024年3月1日 20", "15"}, {"提醒", "带伞 我"}, {"2024年3月1日 20", "16 好的"}}));
}

TEST(ChatLogHtml, StyleAndScriptAreNoMessages)
{
    // Each of "x: y", "b: c" and "z: 1" would read as a speaker line if it reached the text
    // reader. The page also covers an opening tag with an attribute, a closing tag in capitals,
    // and a script that is never closed, whose content is left out up to the end of the page.
    const std::string page = "<style>p { color: red; }</style><script>var a = \"x: y\";</script>"
                             "<div>小雨: 你好</div><style media=print>\nb: c\n</STYLE><div>我: 嗯</div><script>z: 1";
    EXPECT_EQ(_parse_html(page), (Pairs{{"小雨", "你好"}, {"我", "嗯"}}));
}

TEST(ChatLogJson, WalksTheDocumentInOrder)
{
    EXPECT_EQ(_parse_json(R"({"messages": [{"sender": "A", "content": "hi"}]})"), (Pairs{{"A", "hi"}}));
    // Text that does not parse gives no pairs instead of an exception, unlike nesting that is too
    // deep for the walk.
    EXPECT_EQ(_parse_json("{not json"), Pairs{});
    // A blank name or a blank message makes no pair, and scalars in a list are passed over.
    EXPECT_EQ(_parse_json(R"([{"name": " ", "text": "x"}, 3, "s", {"name": "B", "msg": "  "}])"), Pairs{});
    // Preferred lists first, then the other members in document order.
    EXPECT_EQ(_parse_json(R"({"z": [{"from": "Z", "msg": "late"}], "list": [{"from": "L", "msg": "early"}]})"),
        (Pairs{{"L", "early"}, {"Z", "late"}}));
    // An object whose own pair was taken is not searched further.
    EXPECT_EQ(_parse_json(R"({"sender": "A", "content": "outer", "messages": [{"sender": "B", "content": "in"}]})"),
        (Pairs{{"A", "outer"}}));
    // Nesting the walk would take too deep is an error; nesting even the JSON reader refuses reads as no JSON.
    EXPECT_THROW(_parse_json(std::string(500, '[') + std::string(500, ']')), std::runtime_error);
    EXPECT_EQ(_parse_json(std::string(5000, '[') + std::string(5000, ']')), Pairs{});
}

// Cleaning works on pairs that were already parsed: it cuts long messages, removes a repeated
// speaker name at the start and drops what is empty or a placeholder afterwards.
TEST(ChatLogCleanup, CutsStripsAndDrops)
{
    // Longer than the limit, so 220 of the 300 letters remain.
    const std::string long_message(300, 'x');
    // The third message loses its repeated name, while the fourth consists of nothing else and is
    // dropped. The last one has 221 characters: the cut at 220 leaves a blank at the end, which is
    // trimmed as well, so 219 letters remain. Trimming before the cut alone would keep that blank.
    const Pairs cleaned = _cleanup_parsed_lines({{"张三", long_message},
        {"张三", "  "},
        {"张三", "张三: 又说一遍"},
        {"张三", "张三:"},
        {"张三", "[语音]"},
        {"我", std::string(219, 'y') + " z"}});
    EXPECT_EQ(cleaned, (Pairs{{"张三", std::string(220, 'x')}, {"张三", "又说一遍"}, {"我", std::string(219, 'y')}}));
}

TEST(ChatLogDecoding, PiecesGiveTheLinesOfTheWhole)
{
    // Every line break, including the two- and three-byte ones, cut at every position between two pieces.
    const std::string text = "a\r\nb\rc\xC2\x85"
                             "d\xE2\x80\xA8"
                             "e\xE2\x80\xA9\n\n你\r";
    // Gives eight lines: a, b, c, d, e, two empty ones and 你. The CR LF after a counts as one
    // break, and the closing CR adds no empty line.
    const std::vector<std::string> whole = split_chat_log_lines(text);
    // Runs up to and including the size, so the first and the last round feed one empty piece. The
    // cut at 2 falls between CR and LF, where a splitter without memory of the CR would report an
    // extra empty line.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<std::string> lines;
        // The first argument limits the length of a line that is handed on; 64 is beyond each line
        // used here, so nothing is shortened.
        ChatLogLineSplitter splitter(64, [&lines](std::string_view line) { lines.emplace_back(line); });
        splitter.feed(std::string_view(text).substr(0, cut));
        splitter.feed(std::string_view(text).substr(cut));
        // Must come after the last piece, because only the caller knows that no more text follows.
        splitter.finish();
        EXPECT_EQ(lines, whole) << "cut at " << cut;
        EXPECT_EQ(splitter.lines(), whole.size());
    }
    std::vector<std::string> kept;
    // With a limit of 3 the rest of "abcdef" is thrown away and not handed on as a second line.
    ChatLogLineSplitter short_lines(3, [&kept](std::string_view line) { kept.emplace_back(line); });
    short_lines.feed("abcdef\nxy");
    // The text ends without a break, so "xy" is still waiting and comes out here.
    short_lines.finish();
    EXPECT_EQ(kept, (std::vector<std::string>{"abc", "xy"}));
}

TEST(ChatLogDecoding, FilesReadInPiecesDecodeAsAWhole)
{
    // Over a megabyte, so characters of each encoding straddle the boundary between the reader's pieces.
    const testing::TempDir folder;
    // The unit is repeated until the file is large enough; the line ends differ as well, with LF,
    // CR LF and a lone CR.
    const struct {
        const char* name;
        std::string unit;
    } rows[] = {
        {"utf-8 with mark", "小雨: 今天下雪了\n"},
        {"gb18030", "\xD0\xA1\xD3\xEA: \xBD\xF1\xCC\xEC\r\n"}, // 小雨: 今天
        {"latin-1", "caf\xE9: cr\xE8me \xFF\r"},
    };
    for (const auto& row : rows) {
        // The test on position 0 is a starts-with check. Logs other than the UTF-8 one begin with
        // a single x, which moves the two-byte characters of the GB18030 unit, 12 bytes long, to
        // odd offsets, so a cut at an even offset can fall inside one.
        std::string bytes = std::string(row.name).rfind("utf-8", 0) == 0 ? "\xEF\xBB\xBF" : "x";
        // The bound is 1,572,864 bytes, one and a half mebibytes.
        while (bytes.size() < (std::size_t{3} << 20) / 2) {
            bytes += row.unit;
        }
        const std::string path = folder.write(std::string(row.name) + ".txt", bytes);
        std::vector<std::string> lines;
        const std::size_t count =
            read_chat_log_lines(path, 4096, [&lines](std::string_view line) { lines.emplace_back(line); });
        // The reference decodes the whole text in memory first and splits it afterwards.
        const std::vector<std::string> whole = split_chat_log_lines(decode_chat_log_bytes(bytes));
        EXPECT_EQ(count, whole.size()) << row.name;
        // Compared as a truth value, so a mismatch reports the row without printing the two long
        // lists.
        EXPECT_TRUE(lines == whole) << row.name;
    }
    // This function takes a single file and raises an error for a folder; walking folders is left
    // to ChatHistory.
    EXPECT_THROW(read_chat_log_lines(folder.str(), 4096, [](std::string_view) {}), std::runtime_error);
}

TEST(ChatLogDecoding, EncodingChain)
{
    // UTF-8 comes first and its mark is removed, GB18030 is next, and Latin-1 takes what neither
    // accepts, since each byte is a character there.
    EXPECT_EQ(decode_chat_log_bytes("\xEF\xBB\xBF你好"), "你好");
    EXPECT_EQ(decode_chat_log_bytes("\xC4\xE3\xBA\xC3"), "你好"); // GB18030 / GBK
    // The byte E9 could begin a GB18030 character, but a blank cannot continue one.
    EXPECT_EQ(decode_chat_log_bytes("caf\xE9 \xFF"), "café ÿ"); // not GB18030: Latin-1
    // The vertical tab and U+0085 break lines too. Two breaks in a row give an empty line, while
    // the break at the very end does not.
    EXPECT_EQ(split_chat_log_lines("a\n\nb\r\nc\x0b"
                                   "d\xC2\x85"
                                   "e\n"),
        (std::vector<std::string>{"a", "", "b", "c", "d", "e"}));
    for (const std::string_view text : {"", "a", "a\n", "a\r\n\r\nb", "\n\n", "x\xE2\x80\xA8y\r", "a\rb\r\n"}) {
        // Counting has its own function, and the totals in the summaries are only right while it
        // agrees with the splitter.
        EXPECT_EQ(count_chat_log_lines(text), split_chat_log_lines(text).size()) << text;
    }
}

// Takes the history as const and returns a copy of the lines.
std::vector<std::string> partner_lines_of(const ChatHistory& history)
{
    return history.partner_lines();
}

// Follows one small log through loading, the choice of names and the three kinds of output.
TEST(ChatHistoryLoad, DocumentedThreeLineLog)
{
    const ChatHistory history(fixture("three_lines.txt"));
    EXPECT_TRUE(history.enabled());
    EXPECT_EQ(history.messages().size(), 3u);
    EXPECT_EQ(history.self_name(), "我");
    EXPECT_EQ(history.partner_name(), "张三");
    EXPECT_EQ(partner_lines_of(history), (std::vector<std::string>{"你好", "今天好累"}));
    // The numbers are lines read, messages found, files scanned and messages of the partner; the
    // user's own line is not among the 2.
    EXPECT_EQ(history.summary(), "已读取 3 行，识别到 3 条对话（扫描 1 个文件），其中 2 条可用于对话回复。");
    // The argument is an upper limit, so two lines come back when four are asked for.
    EXPECT_EQ(history.style_lines(4), (std::vector<std::string>{"你好", "今天好累"}));
}

TEST(ChatHistoryLoad, EveryFileShape)
{
    // The last column counts lines in the files and not messages: the HTML page has 14 lines for
    // two messages, and the folder has 3 lines for four, because a JSON document can hold several
    // messages on one line. The GB18030 row includes a character beyond U+FFFF, which takes four
    // bytes in that encoding.
    const struct {
        const char* name;
        std::string path;
        Pairs expected;
        long long total_lines;
    } rows[] = {
        {"GB18030 text", fixture("gb18030.txt"), {{"小雨", "今天下雪了"}, {"我", "真的吗"}, {"小雨", "𠀀字也能读"}}, 3},
        {"HTML", fixture("export.html"), {{"小雨", "晚安 &♥"}, {"我", "晚安🌙"}}, 14},
        {"nested JSON",
            fixture("nested.json"),
            {{"A", "hi"},
                {"小雨", "看这个 链接!"},
                {"我", "对象里的话"},
                {"小雨", "内层发送者"},
                {"我", "42"},
                {"小雨", "藏在里面的话"},
                {"小雨", "第三种写法"}},
            11},
        {"folder in path order",
            fixture("folder"),
            {{"张三", "早"}, {"我", "早呀"}, {"张三", "晚上吃什么"}, {"我", "火锅吧"}},
            3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ChatHistory history(row.path);
        EXPECT_EQ(history.messages(), row.expected);
        EXPECT_EQ(history.total_lines(), row.total_lines);
        EXPECT_TRUE(history.enabled());
    }
    const ChatHistory folder(fixture("folder"));
    // Files in subfolders are read too, and the order of the paths decides the order of the
    // messages.
    EXPECT_EQ(folder.source_paths(), (std::vector<std::string>{fixture("folder/a.txt"), fixture("folder/sub/b.json")}));
    EXPECT_EQ(folder.source_count(), 2);
}

TEST(ChatHistoryLoad, NamesAndSummaries)
{
    const testing::TempDir dir;
    {
        SCOPED_TRACE("single speaker");
        // The only speaker is taken as the user, which leaves nobody for the partner: the name
        // becomes a question mark and no line is usable for replies, yet the history still counts
        // as enabled.
        const ChatHistory history(dir.write("one.txt", "小雨: 一\n小雨: 二\n"));
        EXPECT_TRUE(history.enabled());
        EXPECT_EQ(history.self_name(), "小雨");
        EXPECT_EQ(history.partner_name(), "?");
        EXPECT_TRUE(history.partner_lines().empty());
        EXPECT_EQ(history.summary(), "已读取 2 行，识别到 2 条对话（扫描 1 个文件），其中 0 条可用于对话回复。");
    }
    {
        SCOPED_TRACE("names given, trimmed; partner equal to self is inferred again");
        // The given name is trimmed to B. The partner cannot be B as well, so it is chosen again
        // from the others: C has two messages and A has one, which gives C.
        const ChatHistory history(dir.write("three.txt", "A: 1\nB: 2\nC: 3\nC: 4\nB: 5\n"), " B ", "B");
        EXPECT_EQ(history.self_name(), "B");
        EXPECT_EQ(history.partner_name(), "C");
    }
    {
        SCOPED_TRACE("partner tie goes to the smaller name; no self candidate: the most frequent, first on a tie");
        // Each name occurs once. Zed comes first in the log and becomes the user; Amy and Bob then
        // tie, and the smaller name wins although neither spoke more.
        const ChatHistory history(dir.write("tie.txt", "Zed: 1\nAmy: 2\nBob: 3\n"));
        EXPECT_EQ(history.self_name(), "Zed");
        EXPECT_EQ(history.partner_name(), "Amy");
    }
    {
        SCOPED_TRACE("nothing usable");
        // A file that was read without yielding a message gets its own summary text, with the
        // number of unmatched lines.
        const ChatHistory history(dir.write("junk.txt", "随便\n写点\n[图片]\n"));
        EXPECT_FALSE(history.enabled());
        EXPECT_EQ(
            history.summary(), "已读取 3 行，识别为 0 条聊天（扫描 1 个文件），未匹配 3 行。可能是导出格式不兼容。");
        EXPECT_TRUE(history.style_lines().empty());
    }
    {
        SCOPED_TRACE("empty folder");
        dir.mkdir("empty/sub");
        // The line inside is valid chat text, but files with this ending are not picked up from a
        // folder, so the summary reports 0 files scanned.
        dir.write("empty/sub/notes.md", "张三: 你好\n");
        ChatHistory history;
        // An empty folder is reported by the return value, whereas a missing path below raises an
        // exception.
        EXPECT_FALSE(history.load(dir.child("empty")));
        EXPECT_EQ(history.summary(), "未识别到任何有效行（已扫描 0 个文件）。");
    }
    try {
        const ChatHistory history(dir.child("missing.txt"));
        // Reached only when the constructor did not throw.
        FAIL() << "a missing log loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "聊天记录文件不存在: " + dir.child("missing.txt"));
    }
}

TEST(ChatHistoryStyleLines, LengthsAndLimit)
{
    const testing::TempDir dir;
    const std::string hundred(100, 'h');
    const ChatHistory documented(dir.write("a.txt", "小雨: 嗯\n我: 好\n小雨: 好的呀\n小雨: " + hundred + "\n"));
    // The one-character line and the line of 100 letters are both left out as samples of tone, and
    // the user's own line does not belong to the partner.
    EXPECT_EQ(documented.style_lines(4), (std::vector<std::string>{"好的呀"}));

    const ChatHistory many(dir.write("b.txt", "我: 在\n小雨: l1\n小雨: l2\n小雨: l3\n小雨: l4\n小雨: l5\n"));
    // The limit keeps the latest lines, still in the order they were written: l1 is the one that
    // goes.
    EXPECT_EQ(many.style_lines(4), (std::vector<std::string>{"l2", "l3", "l4", "l5"}));
    // Zero does not mean none; it gives all five lines here, as the default does.
    EXPECT_EQ(many.style_lines(0).size(), 5u);
    EXPECT_EQ(many.style_lines().size(), 5u);
}

} // namespace
} // namespace velquin
