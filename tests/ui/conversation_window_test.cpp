// The conversation window against a fake pet: what it shows at start, what it hands to the pet, and how it takes
// the answers back. Runs on the offscreen platform (screen 800 x 800).

#include "ui/conversation_window.hpp"
#include "ui/qt_app.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace velquin::ui
{
namespace
{

using Json = json_io::Json;
using Shown = std::vector<std::pair<std::string, std::string>>; // (role, text) top to bottom

/// What the fake pet was asked and how it answers; kept by the test, shared with the window's host.
struct PetState {
    // Stored conversation handed out by recent_turns(). The window reads it while it is being
    // built, so a test fills it before calling open().
    Json turns = Json::array();
    // When false, submit_user_text() still records the request but refuses it.
    bool accept = true;
    bool stop_result = true;
    int stop_calls = 0;
    bool topmost = false;
    // Left edge, top edge and width of the character; the placement test works its expected
    // positions out from these three.
    PetPlacement placement{600, 100, 160};
    // Holds refused requests as well as accepted ones, so its size tells how often the window
    // asked the pet.
    std::vector<std::pair<std::string, ConversationRequest>> submitted;
    // Not owned. Set by open() once the window exists, so it is still null while the first window
    // is under construction.
    ConversationWindow* window = nullptr;
};

// The window owns its FakePet, but the FakePet only refers to the PetState. The test can therefore
// change answers and read counters after giving the host away, provided the PetState outlives the
// window.
class FakePet final : public ConversationHost
{
public:
    explicit FakePet(PetState& state)
        : state_(state)
    {
    }
    bool submit_user_text(const std::string& text, const ConversationRequest& request) override
    {
        // Recorded before the accept check, because tests need to see that a refused message did
        // reach the pet.
        state_.submitted.emplace_back(text, request);
        // The notice appears from inside this call, before the window learns that it was refused,
        // so the window must not overwrite that status text when false comes back.
        if (!state_.accept && state_.window) {
            state_.window->show_busy_notice(); // what the real pet does when it refuses a window message
        }
        return state_.accept;
    }
    bool stop_ai_generation() override
    {
        // Counted whatever the result, which separates "the window did not ask" from "the pet had
        // nothing to stop".
        ++state_.stop_calls;
        return state_.stop_result;
    }
    Json recent_turns() const override { return state_.turns; }
    bool topmost() const override { return state_.topmost; }
    PetPlacement pet_placement() const override { return state_.placement; }

private:
    PetState& state_;
};

// Builds one stored turn. The id and time are the same for every turn, so tests tell turns apart
// by their texts alone.
Json turn(const std::string& user, const std::string& pet)
{
    return Json{{"id", "0123456789ab"}, {"time", "2025-03-07 21:05:09"}, {"user", user}, {"pet", pet}};
}

// Finds a button by its visible label anywhere inside the row's widget. Returns null when the row
// has no such button, which tests use to check that an action is not offered.
QToolButton* action_button(const MessageRow& message, const char* label)
{
    for (QToolButton* button : message.row->findChildren<QToolButton*>()) {
        if (button->text() == QString::fromUtf8(label)) {
            return button;
        }
    }
    return nullptr;
}

class ConversationWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set here as well as by CTest: the sizes and places below are those of the offscreen screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt picks its platform when the application object is created, so the variable above has
        // to be set first.
        ensure_application();
    }

    // Builds a new window from the current PetState. The previous window is destroyed when the new
    // one is assigned, so references and row pointers taken from an earlier open() are no longer
    // valid.
    ConversationWindow& open()
    {
        window_ = std::make_unique<ConversationWindow>(std::make_unique<FakePet>(pet));
        pet.window = window_.get();
        return *window_;
    }

    // Returns the conversation as role and text pairs, and on the way checks that the message list
    // and the row widgets still match one to one.
    Shown shown() const
    {
        Shown result;
        const auto& messages = window_->_messages.messages();
        EXPECT_EQ(window_->_rows.size(), messages.size());
        // Bounded by both sizes because the EXPECT above does not stop the function when they
        // differ.
        for (std::size_t i = 0; i < messages.size() && i < window_->_rows.size(); ++i) {
            EXPECT_EQ(window_->_rows[i].label->text().toStdString(), messages[i].text);
            result.emplace_back(messages[i].role, messages[i].text);
        }
        return result;
    }

    std::string status() const { return window_->_status->text().toStdString(); }
    std::string input_text() const { return window_->_input->toPlainText().toStdString(); }

    /// Types a message and sends it with Return; the id the window gave the new user message.
    std::string send(const std::string& text)
    {
        window_->_input->setPlainText(QString::fromStdString(text));
        QTest::keyClick(window_->_input, Qt::Key_Return);
        // Calling back() on an empty vector is undefined, so a first send that never arrived is
        // reported here instead.
        if (pet.submitted.empty()) {
            ADD_FAILURE() << "nothing was sent";
            return {};
        }
        return pet.submitted.back().second.at("user_message_id");
    }

    // The busy flag and the two buttons must change together: Send is usable exactly when Stop is
    // not.
    void expect_busy(bool busy) const
    {
        EXPECT_EQ(window_->_busy, busy);
        EXPECT_EQ(window_->_send->isEnabled(), !busy);
        EXPECT_EQ(window_->_stop->isEnabled(), busy);
    }

    // Declared before window_ so that it is destroyed after it; the window's FakePet holds a
    // reference to this object.
    PetState pet;
    std::unique_ptr<ConversationWindow> window_;
};

TEST_F(ConversationWindowTest, ShowsTheLastSixStoredTurnsOrAGreeting)
{
    // Of eight turns the last six remain, 3 to 8. Turn 5 has an empty answer and gives just its
    // question, so 6 * 2 - 1 = 11 messages are expected. The spaces around each question must be
    // trimmed.
    for (int i = 1; i <= 8; ++i) {
        pet.turns.push_back(turn("  问题" + std::to_string(i) + " ", i == 5 ? "" : "回答" + std::to_string(i)));
    }
    auto& window = open();
    EXPECT_EQ(shown(),
        (Shown{{"user", "问题3"},
            {"pet", "回答3"},
            {"user", "问题4"},
            {"pet", "回答4"},
            {"user", "问题5"},
            {"user", "问题6"},
            {"pet", "回答6"},
            {"user", "问题7"},
            {"pet", "回答7"},
            {"user", "问题8"},
            {"pet", "回答8"}}));
    EXPECT_NE(action_button(window._rows[1], "重答"), nullptr);
    EXPECT_EQ(action_button(window._rows[0], "重答"), nullptr); // user messages are never regenerated
    EXPECT_EQ(status(), "可以直接问任何问题");
    expect_busy(false);

    const struct {
        const char* name;
        Json turns;
    } empty_cases[] = {
        {"memory off or empty", Json::array()},
        {"only blank turns", Json::array({turn(" ", ""), Json("not a turn")})},
    };
    // A turn with blank texts and an entry that is not an object both count as nothing to show, so
    // the greeting appears just as it does for an empty list.
    for (const auto& row : empty_cases) {
        SCOPED_TRACE(row.name);
        pet.turns = row.turns;
        auto& greeted = open();
        EXPECT_EQ(shown(), (Shown{{"pet", "我在，想聊什么都可以。"}}));
        // The greeting answers no question, so it can be copied but not regenerated.
        EXPECT_EQ(action_button(greeted._rows[0], "重答"), nullptr);
        EXPECT_NE(action_button(greeted._rows[0], "复制"), nullptr);
    }
}

TEST_F(ConversationWindowTest, ReturnSendsAndShiftReturnBreaksTheLine)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } sending_keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
    };
    for (const auto& row : sending_keys) {
        SCOPED_TRACE(row.name);
        // The PetState outlives each window, so requests left from the previous key would break
        // the count of one below.
        pet.submitted.clear();
        auto& window = open();
        window.show();
        QTest::keyClicks(window._input, "line one");
        QTest::keyClick(window._input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(window._input, "line two  ");
        EXPECT_EQ(input_text(), "line one\nline two  ");
        EXPECT_TRUE(pet.submitted.empty());

        QTest::keyClick(window._input, row.key, row.modifiers);
        ASSERT_EQ(pet.submitted.size(), 1u);
        // Trailing spaces are trimmed, while the line break typed with Shift+Return is kept.
        EXPECT_EQ(pet.submitted[0].first, "line one\nline two");
        const ConversationRequest& request = pet.submitted[0].second;
        EXPECT_EQ(request.size(), 2u);
        EXPECT_EQ(request.at("mode"), "send");
        const std::string id = request.at("user_message_id");
        // The id is twelve lowercase hex digits, and the same id must be on the stored message,
        // since that links the request to the row it came from.
        EXPECT_EQ(id.size(), 12u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The greeting and the new user message.
        ASSERT_EQ(window._messages.messages().size(), 2u);
        EXPECT_EQ(window._messages.messages()[1].id, id);
        EXPECT_EQ(window._messages.messages()[1].role, "user");
        EXPECT_EQ(input_text(), "");
        expect_busy(true);
        EXPECT_EQ(status(), "正在回复…");
    }
}

TEST_F(ConversationWindowTest, BlankOrBusyOrRefusedSendsKeepTheWindowAsItWas)
{
    auto& window = open();
    window._input->setPlainText(QString::fromUtf8("  \n "));
    window._send->click();
    EXPECT_TRUE(pet.submitted.empty());

    pet.accept = false; // another answer (say, from the command file) is pending in the pet
    window._input->setPlainText(QString::fromUtf8("你好"));
    window._send->click();
    // The pet was asked and refused, so the draft stays in the input and the list still holds just
    // the greeting.
    EXPECT_EQ(pet.submitted.size(), 1u);
    EXPECT_EQ(status(), "上一条还在回复，稍等一下");
    EXPECT_EQ(input_text(), "你好");
    EXPECT_EQ(window._messages.messages().size(), 1u);
    expect_busy(false);

    pet.accept = true;
    send("你好");
    window._input->setPlainText(QString::fromUtf8("再问一个"));
    QTest::keyClick(window._input, Qt::Key_Return);
    // One refused and one accepted request; the third attempt stops in the window.
    EXPECT_EQ(pet.submitted.size(), 2u); // the busy window does not ask the pet again
    EXPECT_EQ(status(), "上一条还在回复，稍等一下");
    EXPECT_EQ(input_text(), "再问一个");
    expect_busy(true);
}

TEST_F(ConversationWindowTest, AnswerIsAppendedAsARegeneratablePetMessage)
{
    auto& window = open();
    const std::string id = send("今天吃什么");
    // The reply comes with the request it belongs to. Mode "send" appends the trimmed text at the
    // end, and the new row can be regenerated because a question stands above it.
    window.finish_reply("  吃面吧  ", {{"mode", "send"}, {"user_message_id", id}});
    EXPECT_EQ(shown(), (Shown{{"pet", "我在，想聊什么都可以。"}, {"user", "今天吃什么"}, {"pet", "吃面吧"}}));
    EXPECT_NE(action_button(window._rows[2], "重答"), nullptr);
    expect_busy(false);
    EXPECT_EQ(status(), "可以继续问");
}

TEST_F(ConversationWindowTest, TheNewestMessageIsScrolledIntoView)
{
    for (int i = 0; i < 6; ++i) {
        pet.turns.push_back(turn("问题", "一个很长的回答，长到要在气泡里折成好几行才能放得下，这样列表才需要滚动。"));
    }
    auto& window = open();
    window.show_for_pet();
    const QScrollBar* bar = window._scroll->verticalScrollBar();
    // A maximum above 0 is required because a list that fits without scrolling has value and
    // maximum both 0 and would pass without proving anything.
    const auto at_bottom = [bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
    EXPECT_TRUE(QTest::qWaitFor(at_bottom, 5000)) << bar->value() << " of " << bar->maximum();

    const std::string id = send("再说一个");
    window.finish_reply("最后一段很长的回答，" + std::string(40, '.') + " 还有很多字要说，说完了。",
        {{"mode", "send"}, {"user_message_id", id}});
    EXPECT_TRUE(QTest::qWaitFor(at_bottom, 5000)) << bar->value() << " of " << bar->maximum();

    // Once the user scrolls away, a relayout (here: a lower window) leaves the list where the user put it.
    window._scroll->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // The width stays 560 and just the height drops, so the viewport shrinks and the maximum must
    // grow. Waiting for that growth makes sure the relayout has happened before the position is
    // checked.
    const int old_maximum = bar->maximum();
    window.resize(560, 460);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > old_maximum; }, 5000)) << "the relayout came";
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ConversationWindowTest, LongTextsWrapWithoutBeingCutOff)
{
    pet.turns = Json::array({turn("链接呢？",
                                 "看这里：https://example.com/a/very/long/path/that/keeps/going/and/going/without/any/"
                                 "spaces/at/all/index.html 就行"),
        turn("短", "好")});
    // The long address has no spaces to break at, so it must be split inside a word; the narrower
    // width makes that harder.
    for (const int width : {560, 420}) {
        SCOPED_TRACE(width);
        auto& window = open();
        window.resize(width, 620);
        window.show();
        ASSERT_EQ(window._rows.size(), 4u);
        // Laid out once every row is as tall as its text needs at its width.
        (void)QTest::qWaitFor( // the checks below say what is missing
            [&] {
                for (const MessageRow& message : window._rows) {
                    if (message.label->height() < message.label->heightForWidth(message.label->width())) {
                        return false;
                    }
                }
                return true;
            },
            5000);
        for (const MessageRow& message : window._rows) {
            SCOPED_TRACE(message.label->text().toStdString());
            // heightForWidth() is the height the wrapped text needs at the label's present width;
            // anything lower would cut off the last lines.
            EXPECT_GE(message.label->height(), message.label->heightForWidth(message.label->width()));
            EXPECT_LE(message.row->geometry().right(), window._scroll->viewport()->width());
        }
    }
}

TEST_F(ConversationWindowTest, RegenerateAsksTheNearestQuestionAgainAndReplacesTheAnswerInPlace)
{
    // Gives rows 0 to 3: first question, first answer, second question, second answer.
    pet.turns = Json::array({turn("第一问", "第一答"), turn("第二问", "第二答")});
    auto& window = open();
    const std::string target = window._messages.messages()[1].id;
    // The question is looked up from the clicked row upwards, so row 1 must resend the first
    // question and not the latest one.
    action_button(window._rows[1], "重答")->click();
    ASSERT_EQ(pet.submitted.size(), 1u);
    EXPECT_EQ(pet.submitted[0].first, "第一问");
    const ConversationRequest expected{{"mode", "regenerate"}, {"target_message_id", target}};
    EXPECT_EQ(pet.submitted[0].second, expected);
    expect_busy(true);

    action_button(window._rows[3], "重答")->click(); // a second one while busy is not sent
    EXPECT_EQ(pet.submitted.size(), 1u);
    EXPECT_EQ(status(), "上一条还在回复，稍等一下");

    // The target id inside the returned request tells the window which message to replace. The
    // message keeps its id, so a later regenerate can address it again.
    window.finish_reply("新的第一答", pet.submitted[0].second);
    EXPECT_EQ(shown(), (Shown{{"user", "第一问"}, {"pet", "新的第一答"}, {"user", "第二问"}, {"pet", "第二答"}}));
    EXPECT_EQ(window._messages.messages()[1].id, target);
    expect_busy(false);

    // The target deleted while its answer was on the way: the answer is appended at the end instead.
    action_button(window._rows[3], "重答")->click();
    EXPECT_EQ(pet.submitted.back().first, "第二问");
    // Deleting is allowed while an answer is pending. Three rows remain, so the appended answer
    // lands at index 3 once more.
    action_button(window._rows[3], "删除")->click();
    window.finish_reply("第二答又一次", pet.submitted.back().second);
    EXPECT_EQ(shown(), (Shown{{"user", "第一问"}, {"pet", "新的第一答"}, {"user", "第二问"}, {"pet", "第二答又一次"}}));
    EXPECT_NE(window._messages.messages()[3].id, target);
}

TEST_F(ConversationWindowTest, DeleteRemovesTheRowAndRegenerateThenFindsNoQuestion)
{
    pet.turns = Json::array({turn("唯一的问题", "回答")});
    auto& window = open();
    window.show();
    // Becomes null by itself when the widget is destroyed, which makes the deletion observable.
    QPointer<QWidget> row = window._rows[0].row;
    const std::string answer_id = window._messages.messages()[1].id;
    action_button(window._rows[0], "删除")->click();
    EXPECT_EQ(shown(), (Shown{{"pet", "回答"}}));
    EXPECT_EQ(status(), "已从当前窗口删除");
    // The row leaves the layout at once, but the widget is destroyed later, because the click
    // being handled comes from a button inside it.
    EXPECT_EQ(window._message_layout->indexOf(row), -1);
    EXPECT_EQ(window._message_layout->count(), 2); // the remaining row and the closing stretch
    // No event loop runs here, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row.isNull());

    // The button stays, but the question above it is gone.
    action_button(window._rows[0], "重答")->click();
    EXPECT_TRUE(pet.submitted.empty());
    EXPECT_EQ(status(), "没有找到对应的问题");

    window.delete_message(answer_id);
    // Deleting or updating an unknown id must be harmless, since an answer can arrive after its
    // message is gone.
    window.delete_message(answer_id); // a second time does nothing
    EXPECT_TRUE(window._messages.messages().empty());
    EXPECT_FALSE(window.update_message(answer_id, "x"));
}

TEST_F(ConversationWindowTest, StopOnlyEndsTheBusyStateWhenThePetStoppedSomething)
{
    auto& window = open();
    EXPECT_FALSE(window._stop->isEnabled());
    send("慢慢想");

    // The pet reports that it stopped nothing, so an answer may still come and the window must
    // stay busy.
    pet.stop_result = false;
    window._stop->click();
    EXPECT_EQ(pet.stop_calls, 1);
    expect_busy(true);
    EXPECT_EQ(status(), "正在回复…");

    pet.stop_result = true;
    window._stop->click();
    expect_busy(false);
    EXPECT_EQ(status(), "已停止，可以继续输入");
    EXPECT_EQ(shown().back(), (std::pair<std::string, std::string>{"user", "慢慢想"})); // no answer appended
}

TEST_F(ConversationWindowTest, NewConversationClearsTheListAndStopsAPendingAnswer)
{
    pet.turns = Json::array({turn("问", "答")});
    auto& window = open();
    window.new_session();
    EXPECT_EQ(pet.stop_calls, 0); // nothing was pending
    send("在吗");
    // Unlike the Stop button, a new conversation leaves the busy state even when the pet returns
    // false.
    pet.stop_result = false; // the pet's result does not matter
    window.new_session();
    EXPECT_EQ(pet.stop_calls, 1);
    EXPECT_EQ(shown(), (Shown{{"pet", "新对话开始了，我在。"}}));
    EXPECT_EQ(action_button(window._rows[0], "重答"), nullptr);
    // The greeting row and the closing stretch; rows of the old conversation must not linger in
    // the layout.
    EXPECT_EQ(window._message_layout->count(), 2);
    expect_busy(false);
    EXPECT_EQ(status(), "已新建对话，长期记忆仍保留");
}

TEST_F(ConversationWindowTest, CopiesOneMessageOrTheWholeConversation)
{
    pet.turns = Json::array({turn("第一行\n第二行", "好的")});
    auto& window = open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    action_button(window._rows[1], "复制")->click();
    EXPECT_EQ(clipboard->text().toStdString(), "好的");
    EXPECT_EQ(status(), "已复制这条消息");

    window.copy_all();
    // Each message gets a speaker prefix and a blank line separates messages; line breaks inside a
    // message are kept.
    EXPECT_EQ(clipboard->text().toStdString(), "你：第一行\n第二行\n\nVelquin：好的");
    EXPECT_EQ(status(), "已复制");
}

TEST_F(ConversationWindowTest, ClosingHidesUntilThePetQuits)
{
    pet.turns = Json::array({turn("问", "答")});
    // Created with new and not through open(), because the delete-on-close attribute lets Qt
    // destroy the window, and a unique_ptr would then delete it a second time.
    auto* window = new ConversationWindow(std::make_unique<FakePet>(pet));
    window->setAttribute(Qt::WA_DeleteOnClose, true); // makes a real close observable
    QPointer<ConversationWindow> alive(window);
    window->show_for_pet();
    // close() returns false when the widget refuses the close event; the window hides itself
    // instead and keeps its messages.
    EXPECT_FALSE(window->close());
    // Delivers any pending deletion, so the check that follows would notice a window that had
    // really closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(window->isHidden());
    window->show_for_pet();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->_messages.messages().size(), 2u);

    window->force_close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ConversationWindowTest, PlacesItselfBesideThePetInsideTheScreen)
{
    // Window 560 x 620 on the offscreen 800 x 800 screen, 18 px from the character.
    const struct {
        const char* name;
        PetPlacement pet;
        // Left of the pet: 700 - 18 - 560 = 122. At x = 10 that would be negative, so the right
        // side is used: 10 + 160 + 18 = 188. At x = 300 neither side fits, and x is clamped to 800
        // - 560 = 240. Vertically the window follows the pet's top, held between 0 and 800 - 620 =
        // 180.
        QPoint expected;
    } cases[] = {
        {"left of the pet", {700, 100, 160}, {122, 100}},
        {"pet at the left edge: right of it", {10, 50, 160}, {188, 50}},
        {"no room on either side: clamped to the right edge", {300, 0, 160}, {240, 0}},
        {"pet low on the screen: moved up to fit", {700, 500, 160}, {122, 180}},
        {"pet above the screen: clamped to the top", {700, -40, 160}, {122, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        pet.placement = row.pet;
        auto& window = open();
        window.show_for_pet();
        EXPECT_EQ(window.pos(), row.expected);
        EXPECT_EQ(window.size(), QSize(560, 620));
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(ConversationWindowTest, StaysOnTopOnlyWhenThePetDoes)
{
    for (const bool topmost : {false, true}) {
        SCOPED_TRACE(topmost);
        // Set before open(), as the flag is checked on a window that has been built but never
        // shown.
        pet.topmost = topmost;
        auto& window = open();
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), topmost);
        EXPECT_TRUE(window.isWindow());
    }
}

} // namespace
} // namespace velquin::ui
