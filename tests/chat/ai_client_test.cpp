/*
 * Checks the chat client without sending anything: how settings become a model, style, token limit
 * and time-out, and how a message is turned into the list of texts for the request. Clients are
 * built from in-memory maps in place of the real settings and environment, and the tests read the
 * results through getters, attempt_timeouts(), completions_url() and request_messages(). The
 * Chinese instruction texts are written out here, so a change of their wording in the client has
 * to be made in these tests too.
 */
#include "chat/ai_client.hpp"
#include "chat/reply_style.hpp"
#include "common/text.hpp"

#include <gtest/gtest.h>
#include <map>

namespace velquin
{
namespace
{

using Values = std::map<std::string, std::string>;

// A name absent from the map gives nullopt and one set to "" gives an empty string; the settings
// tests need both, as an empty key or time-out is not the same as none.
SettingLookup lookup_in(Values values)
{
    return [values = std::move(values)](const std::string& key) -> std::optional<std::string> {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// The memory and style sources stay unset, so this suits tests of settings; those that need the
// sources fill the options themselves.
AIChatClient make_client(Values settings, Values environment = {})
{
    AIChatClientOptions options;
    options.setting = lookup_in(std::move(settings));
    options.environment = lookup_in(std::move(environment));
    return AIChatClient(std::move(options));
}

const char* const SHORT_STYLE_LINE = "回复风格：干净简短，少废话，像聊天软件里自然回一句。";
const char* const WARM_STYLE_LINE = "回复风格：温柔、亲近、有陪伴感，像真实对象在认真回应。";
const char* const SHORT_LENGTH_LINE = "回复长度：尽量 1 句，最多 2 句。";
const char* const NORMAL_LENGTH_LINE = "回复长度：1 到 3 句，短一点，自然一点。";
// Seven lines that follow the style and length lines whatever those are; the line count in the
// defaults test depends on this number.
const char* const FIXED_RULES = "不要每次都用同一种句式；不要机械重复语气样本；不要说你在执行某种模式。\n"
                                "像微信真人一样直接说话，不要用括号、星号描写动作或表情，不要写舞台旁白。\n"
                                "一条消息里有多个重点时，优先照顾情绪，再简短回应其他重点；不要只抓住一个关键词。\n"
                                "用户明确表达顾虑或问了一件事时，必须直接回答；例如担心打扰或吵醒，就明确让她放心。\n"
                                "不要假装自己能在现实中替用户吹头发、递东西或完成其他身体动作；给能真正做到的关心。\n"
                                "不要连续追问；确实需要确认时最多问一个简短问题。\n"
                                "少用连续省略号和波浪号，不要为了显得亲密而堆很多语气词。";

TEST(AIChatSettingsTest, ReadsEverySettingWithItsDefault)
{
    const AIChatClient client = make_client({});
    EXPECT_FALSE(client.enabled());
    EXPECT_EQ(client.model(), "deepseek-v4-flash");
    EXPECT_EQ(client.base_url(), "https://api.deepseek.com");
    EXPECT_EQ(client.timeout(), 6.0);
    EXPECT_EQ(client.reply_style(), "short");
    EXPECT_EQ(client.reply_length(), "short");
    EXPECT_EQ(client.max_tokens(), 80);
    // Default persona (twelve lines), then the reply instruction for short/short.
    const auto lines = text::split(client.persona_prompt(), "\n");
    // Twelve persona lines, then one for style, one for length and the seven fixed rules. ASSERT
    // stops the test here, as the indexes below need that many lines.
    ASSERT_EQ(lines.size(), 12u + 9u);
    EXPECT_EQ(lines.front(), "你叫‘Velquin’，是一个贴心的桌面陪伴，回复要像真实聊天，不要像客服或说明书。");
    EXPECT_EQ(lines[11], "说话时注意礼貌和安全，不要输出危险或不合适的内容。");
    EXPECT_EQ(lines[12], SHORT_STYLE_LINE);
    EXPECT_EQ(lines[13], SHORT_LENGTH_LINE);
}

TEST(AIChatSettingsTest, SettingRulesAndAliases)
{
    struct Case {
        const char* why;
        Values settings;
        Values environment;
        bool enabled;
        const char* model;
        const char* style;
        const char* length;
        long long max_tokens;
    };
    // The environment comes before the settings, even with an empty value, which turns the client
    // off. A style is matched without regard to case or outer blanks, so "  GENTLE " gives warm,
    // and an unknown one becomes short. The token limit follows the length (80, 120 or 180) unless
    // the setting is a whole number: " 1_000 " gives 1000, while "12.5" is dropped and long keeps
    // its 180.
    const Case cases[] = {
        {"key from the settings", {{"DEEPSEEK_API_KEY", "sk-1"}}, {}, true, "deepseek-v4-flash", "short", "short", 80},
        {"empty environment key wins",
            {{"DEEPSEEK_API_KEY", "sk-1"}},
            {{"DEEPSEEK_API_KEY", ""}},
            false,
            "deepseek-v4-flash",
            "short",
            "short",
            80},
        {"environment key alone",
            {},
            {{"DEEPSEEK_API_KEY", "sk-env"}},
            true,
            "deepseek-v4-flash",
            "short",
            "short",
            80},
        {"key with a line break is unusable",
            {{"DEEPSEEK_API_KEY", "sk\nX-Injected: 1"}},
            {},
            false,
            "deepseek-v4-flash",
            "short",
            "short",
            80},
        {"old model name renamed",
            {{"DEEPSEEK_MODEL", "deepseek-chat"}},
            {},
            false,
            "deepseek-v4-flash",
            "short",
            "short",
            80},
        {"other model kept",
            {{"DEEPSEEK_MODEL", "deepseek-reasoner"}},
            {},
            false,
            "deepseek-reasoner",
            "short",
            "short",
            80},
        {"style alias in capitals with blanks",
            {{"REPLY_STYLE", "  GENTLE "}},
            {},
            false,
            "deepseek-v4-flash",
            "warm",
            "short",
            80},
        {"Chinese style alias", {{"REPLY_STYLE", "实用"}}, {}, false, "deepseek-v4-flash", "useful", "short", 80},
        {"unknown style", {{"REPLY_STYLE", "grumpy"}}, {}, false, "deepseek-v4-flash", "short", "short", 80},
        {"length alias gives its budget",
            {{"REPLY_LENGTH", "medium"}},
            {},
            false,
            "deepseek-v4-flash",
            "short",
            "normal",
            120},
        {"long length", {{"REPLY_LENGTH", "多说一点"}}, {}, false, "deepseek-v4-flash", "short", "long", 180},
        {"integer max tokens wins",
            {{"REPLY_LENGTH", "medium"}, {"DEEPSEEK_MAX_TOKENS", " 1_000 "}},
            {},
            false,
            "deepseek-v4-flash",
            "short",
            "normal",
            1000},
        {"non-integer max tokens",
            {{"REPLY_LENGTH", "long"}, {"DEEPSEEK_MAX_TOKENS", "12.5"}},
            {},
            false,
            "deepseek-v4-flash",
            "short",
            "long",
            180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const AIChatClient client = make_client(c.settings, c.environment);
        EXPECT_EQ(client.enabled(), c.enabled);
        EXPECT_EQ(client.model(), c.model);
        EXPECT_EQ(client.reply_style(), c.style);
        EXPECT_EQ(client.reply_length(), c.length);
        EXPECT_EQ(client.max_tokens(), c.max_tokens);
    }
}

TEST(AIChatSettingsTest, TimeOutThatIsNotANumberFailsConstruction)
{
    EXPECT_EQ(make_client({{"DEEPSEEK_TIMEOUT", " 7.5 "}}).timeout(), 7.5);
    // An empty value fails like other text and does not fall back to the default of 6; hexadecimal
    // and a unit suffix are refused too.
    for (const char* bad : {"abc", "", "6s", "0x10"}) {
        SCOPED_TRACE(bad);
        try {
            make_client({{"DEEPSEEK_TIMEOUT", bad}});
            // Reached just when the constructor did not throw; it records the failure and lets the
            // remaining values run.
            ADD_FAILURE() << "constructed";
        } catch (const std::runtime_error& error) {
            // The message has to name the setting, so the user can tell which one to correct.
            EXPECT_NE(std::string(error.what()).find("DEEPSEEK_TIMEOUT"), std::string::npos) << error.what();
        }
    }
}

TEST(AIChatSettingsTest, CustomPersonaStillGetsTheInstruction)
{
    const AIChatClient client = make_client({{"PERSONA_PROMPT", "  你是小云。 "}, {"REPLY_LENGTH", "normal"}});
    EXPECT_EQ(client.persona_prompt(),
        std::string("你是小云。\n") + SHORT_STYLE_LINE + "\n" + NORMAL_LENGTH_LINE + "\n" + FIXED_RULES);
    // A blank persona counts as unset. rfind with position 0 looks at the start alone, so this is
    // a prefix test.
    EXPECT_EQ(make_client({{"PERSONA_PROMPT", "  "}}).persona_prompt().rfind(default_persona(), 0), 0u);
}

TEST(ReplyVocabularyTest, InstructionFallsBackToWarmAndNormal)
{
    EXPECT_EQ(_reply_instruction("short", "short"),
        std::string(SHORT_STYLE_LINE) + "\n" + SHORT_LENGTH_LINE + "\n" + FIXED_RULES);
    // Unknown names fall back to warm and normal here, unlike the client's settings, where an
    // unknown style becomes short.
    EXPECT_EQ(_reply_instruction("bogus", "bogus"),
        std::string(WARM_STYLE_LINE) + "\n" + NORMAL_LENGTH_LINE + "\n" + FIXED_RULES);
    EXPECT_EQ(_tokens_for_reply_length("short"), 80);
    EXPECT_EQ(_tokens_for_reply_length("normal"), 120);
    EXPECT_EQ(_tokens_for_reply_length("long"), 180);
    EXPECT_EQ(_tokens_for_reply_length("bogus"), 120);
}

TEST(AIChatBudgetTest, SplitsTheBudgetOverAttempts)
{
    struct Case {
        const char* setting;
        std::vector<double> attempts;
    };
    // The expected values fit a budget held between 2 and 20 seconds and split 68 to 32. For 4
    // that is 2.72 and 1.28, with the second raised to 1.5, so the sum goes over the setting; 30
    // is cut to 20 and gives 13.6 and 6.4, as does nan. Settings of 3 and 1 give a single attempt
    // with the whole budget.
    const Case cases[] = {
        {"3", {3.0}},
        {"1", {2.0}},
        {"30", {13.6, 6.4}},
        {"4", {2.72, 1.5}},
        {"6", {4.08, 1.92}},
        {"nan", {13.6, 6.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto attempts = make_client({{"DEEPSEEK_TIMEOUT", c.setting}}).attempt_timeouts();
        ASSERT_EQ(attempts.size(), c.attempts.size());
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            // The shares are products such as 6 times 0.68, which binary fractions do not hold
            // exactly.
            EXPECT_NEAR(attempts[i], c.attempts[i], 1e-9);
        }
    }
    // A time-out given to the call replaces the configured one.
    EXPECT_EQ(make_client({}).attempt_timeouts(3.0), std::vector<double>{3.0});
}

TEST(AIChatRequestTest, UrlHasExactlyOneSlashBeforeThePath)
{
    // A path in the base URL, such as /v1, is kept; just the slashes at its end are dropped.
    for (const char* base : {"http://h:1", "http://h:1/", "http://h:1//", "http://h:1/v1/"}) {
        SCOPED_TRACE(base);
        const std::string expected =
            text::ends_with(base, "v1/") ? "http://h:1/v1/chat/completions" : "http://h:1/chat/completions";
        EXPECT_EQ(make_client({{"DEEPSEEK_BASE_URL", base}}).completions_url(), expected);
    }
}

TEST(AIChatRequestTest, MessagesInOrderWithTheirTexts)
{
    AIChatClientOptions options;
    options.setting = lookup_in({{"PERSONA_PROMPT", "P"}});
    // The two sources below write the limit they were given into these, and the last two checks
    // read them.
    int memory_limit = 0;
    int style_limit = 0;
    options.memory_context = [&](int limit) -> std::optional<std::string> {
        memory_limit = limit;
        return "用户叫小林";
    };
    options.style_lines = [&](int limit) {
        style_limit = limit;
        // Five lines are returned although four were asked for, so the expected text shows that
        // the last four are kept and "one" is dropped.
        return std::vector<std::string>{"one", "two", "three", "four", "five"};
    };
    const AIChatClient client(std::move(options));
    const auto messages = client.request_messages("你好", std::string("用户很开心"));

    const std::string final_rule =
        "最终简洁规则：如果当前消息是事实、换算、翻译、知识、查询或操作问题，只给答案和必要步骤；"
        "不要使用‘呀、哦、啦、呢、~’等语气词，不要评价难易、提醒用户记住，也不要追加无关反问。"
        "情绪表达和闲聊不受此限制。";
    // The order is part of the check: persona, memory, style samples, mood hint, final rule, and
    // the user's message last.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"system", client.persona_prompt()},
        {"system",
            "下面是本地记忆，用来保持连续聊天和用户偏好。\n使用要求：自然参考，不要逐字复述，不要主动解释来源；"
            "如果和当前消息冲突，以当前消息为准。\n用户叫小林"},
        {"system",
            "下面是她的语气样本，只用于学习风格，不是可复制答案库。\n请学习这些特点：短句、称呼、情绪、亲密感、停顿方式"
            "、"
            "口头禅。\n严格要求：不要逐字照抄下面任何一句；要根据用户当前消息重新生成新回复。\n"
            "- two\n- three\n- four\n- five"},
        {"system", "当前用户情绪/场景提示：用户很开心\n回复要顺着这个状态自然回应，保持短句，不要解释你识别了情绪。"},
        {"system", final_rule},
        {"user", "你好"},
    };
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(
            messages[i].dump(), json_io::Json({{"role", expected[i].first}, {"content", expected[i].second}}).dump());
    }
    EXPECT_EQ(memory_limit, 4);
    EXPECT_EQ(style_limit, 4);
}

TEST(AIChatRequestTest, OptionalMessagesLeftOutWhenTheirSourceHasNothing)
{
    AIChatClientOptions options;
    options.memory_context = [](int) -> std::optional<std::string> { return std::nullopt; };
    // A source that throws must cost just its own message, not the whole request.
    options.style_lines = [](int) -> std::vector<std::string> { throw std::runtime_error("log gone"); };
    const AIChatClient client(std::move(options));
    // A missing hint and an empty one are treated alike.
    for (const auto& hint : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const auto messages = client.request_messages("hi", hint);
        // Persona, final rule and user message remain.
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[2]["role"], "user");
    }
}

} // namespace
} // namespace velquin
