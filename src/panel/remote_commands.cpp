/*
 * Pairs pet commands with the words the panel shows after sending them, and writes a finished
 * command to the command file. The builder functions touch no file: they look up a label where one
 * is needed and return the command with its success text and error title. Only send_remote_command
 * writes, and it takes the time at that point, so a command built earlier carries the moment it
 * was sent.
 */
#include "panel/remote_commands.hpp"

#include "channel/command_file.hpp"
#include "panel/panel_labels.hpp"

namespace velquin::panel
{

namespace
{

const LabelTable& runtime_mode_labels()
{
    // Labels hold views: the mode names must be the channel's own static spellings, never temporaries.
    static const LabelTable table{{runtime_mode_name(RuntimeMode::Quiet), "安静模式"},
        {runtime_mode_name(RuntimeMode::Normal), "陪伴模式"},
        {runtime_mode_name(RuntimeMode::Lively), "活泼一下"},
        {runtime_mode_name(RuntimeMode::Stand), "站好"}};
    return table;
}

const LabelTable& sequence_labels()
{
    static const LabelTable table{{"random", "随机互动"},
        {"greet", "打招呼"},
        {"ack", "收到啦"},
        {"calm_breathe", "慢慢呼吸"},
        {"goodnight", "晚安"},
        {"patrol", "动作巡检"},
        {"head_pat", "摸摸头"}};
    return table;
}

// The members are views, so what they point to must outlive the table; the string literals used
// below do.
struct ReactionWords {
    std::string_view reaction;
    std::string_view wait_label;
    std::string_view reply_label;
    std::string_view sample_reply;
};

// Built on first use and kept until the program ends. It is constant because words_of hands out
// pointers into it, which a change to the vector could leave dangling.
const std::vector<ReactionWords>& reaction_words()
{
    static const std::vector<ReactionWords> table{
        {"neutral", "普通等待", "普通回复", "我在。"},
        {"question", "问题等待", "问题回复", "这个我想一下。"},
        {"thanks", "感谢等待", "感谢回复", "不用谢，我愿意。"},
        {"ack", "确认等待", "确认回复", "收到啦。"},
        {"praise", "夸奖等待", "夸奖回复", "这句我收下啦。"},
        {"affection", "亲近等待", "亲近回复", "我也想你呀。"},
        {"happy", "开心等待", "开心回复", "那我也跟着开心啦。"},
        {"comfort", "安慰等待", "安慰回复", "我在呢，你慢慢说。"},
        {"help", "帮忙等待", "帮忙回复", "我帮你一起看。"},
        {"correct", "纠正等待", "纠正回复", "好，我重新听你说。"},
        {"night", "晚安等待", "晚安回复", "晚安，早点休息。"},
    };
    return table;
}

// Returns null for a reaction that is not in the table; both callers test for that and fall back
// to words of their own.
const ReactionWords* words_of(const std::string& reaction)
{
    for (const auto& words : reaction_words()) {
        if (words.reaction == reaction) {
            return &words;
        }
    }
    return nullptr;
}

} // namespace

// The text goes into the command as given: trimming it is the caller's part.
RemoteCommand chat_command(const std::string& trimmed_text)
{
    return {pet_commands::chat(trimmed_text), "已发送给桌宠。她会在桌面气泡里回复。", "发送失败"};
}

RemoteCommand open_chat_command()
{
    return {pet_commands::open_chat(), "已让桌宠打开输入框。", "打开失败"};
}

RemoteCommand runtime_mode_command(const std::string& mode)
{
    // This default affects only the message: the mode itself goes out unchanged, listed or not.
    std::string label = "陪伴模式";
    for (const auto& entry : runtime_mode_labels()) {
        if (entry.value == mode) {
            label = entry.label;
        }
    }
    return {pet_commands::set_runtime_mode(mode), "已切换为" + label + "。", "切换失败"};
}

RemoteCommand click_through_off_command()
{
    return {pet_commands::set_click_through(false), "已取消鼠标穿透，Velquin又能点了。", "取消鼠标穿透失败"};
}

RemoteCommand action_command(const std::string& action)
{
    return {
        pet_commands::play_action(action), "已触发动作：" + label_of(ACTION_LABELS(), action) + "。", "动作测试失败"};
}

RemoteCommand sequence_command(const std::string& sequence)
{
    return {pet_commands::play_sequence(sequence),
        "已触发组合动作：" + label_of(sequence_labels(), sequence) + "。",
        "组合动作失败"};
}

RemoteCommand wait_motion_command(const std::string& reaction)
{
    const auto* words = words_of(reaction);
    // An unlisted reaction is shown under its own name and still sent.
    const std::string label = words ? std::string(words->wait_label) : reaction;
    return {pet_commands::play_wait_motion(reaction), "已触发等待动作：" + label + "。", "等待动作失败"};
}

RemoteCommand reply_motion_command(const std::string& reaction)
{
    const auto* words = words_of(reaction);
    const std::string label = words ? std::string(words->reply_label) : reaction;
    // The sample reply travels with the command, so the motion comes with a line to say; "thanks",
    // for example, sends "不用谢，我愿意。".
    const std::string reply = words ? std::string(words->sample_reply) : std::string("我在。");
    return {pet_commands::play_reply_motion(reaction, reply), "已触发回复动作：" + label + "。", "回复动作失败"};
}

void send_remote_command(const PanelPaths& paths, const Clock& clock, const RemoteCommand& command)
{
    // Errors are not caught here, so the caller can show them under the command's error title.
    _write_pet_command(paths.state(), command.command, clock.now());
}

} // namespace velquin::panel
