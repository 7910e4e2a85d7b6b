// The pet's voice over a fake engine, through the controller: what it says of the bubble, a new text cutting off
// the old one, silence when switched off, in quiet mode and while stepped aside, the talking motion while it
// speaks, and a pet without a usable voice that says so once and runs on.

#include "common/text.hpp"
#include "pet/controller_test_support.hpp"
#include "support/fake_voice.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using testing::FakeVoice;
using testing::HarnessOptions;
using testing::PetHarness;
using Said = std::vector<std::string>;

/// Records the name of every action drawn, passing the frames through.
class DrawnActions final : public render::Renderer
{
public:
    // Takes over the wrapped renderer, which lives as long as the recorder does.
    explicit DrawnActions(std::unique_ptr<render::Renderer> inner)
        : inner_(std::move(inner))
    {
    }
    // Notes the name before passing the call on, so the last entry is the picture of the latest
    // frame, which may differ from the action the schedule holds.
    render::RendererFrame render(const std::string& action, double t, double delta) override
    {
        drawn.push_back(action);
        return inner_->render(action, t, delta);
    }
    // Not recorded: asking when the picture changes next draws nothing.
    std::optional<double> next_change(const std::string& action, double t) const override
    {
        return inner_->next_change(action, t);
    }

    std::vector<std::string> drawn;

private:
    std::unique_ptr<render::Renderer> inner_;
};

class PetVoiceTest : public ::testing::Test
{
protected:
    // Can be called again within a test: the new harness is built first and then replaces the old
    // one. Every harness gets the address of the same voice, so a test that wants a clean record
    // assigns a new FakeVoice to it beforehand and the address stays good.
    void build(const std::string& config = "PET_VOICE=true")
    {
        HarnessOptions options;
        options.config = config;
        options.voice = &voice;
        options.record_gaze = false;
        // Background jobs are collected in harness->jobs instead of running by themselves, so a
        // test decides when a reply is worked out.
        options.capture_workers = true;
        harness = std::make_unique<PetHarness>(options);
        harness->without_blinks();
    }
    PetController& pet() { return *harness->pet; }

    // Declared before the harness, which holds a pointer to it, so it is destroyed after the
    // harness.
    FakeVoice voice;
    std::unique_ptr<PetHarness> harness;
};

// Checks both what is spoken and the choice handed to the engine. "on", "yes", "1" and "true" all
// switch the voice on; the name is trimmed, a pace of -3 becomes -1.0 and an unreadable one 0.0.
// With the voice off the choice keeps its empty name and zero pace.
TEST_F(PetVoiceTest, TheSwitchDecidesAndTheVoiceAndPaceComeFromTheSettings)
{
    struct Row {
        const char* name;
        std::string config;
        bool speaks;
        VoiceChoice choice;
    };
    const Row rows[] = {
        {"off by default", "", false, {}},
        {"switched off", "PET_VOICE=false", false, {}},
        {"on, default voice", "PET_VOICE=on", true, {}},
        {"on, a named voice, faster",
            "PET_VOICE=true\nPET_VOICE_NAME= Mandarin \nPET_VOICE_RATE=0.4",
            true,
            {"Mandarin", 0.4}},
        {"a pace out of range is clamped", "PET_VOICE=yes\nPET_VOICE_RATE=-3", true, {"", -1.0}},
        {"a pace that is no number is the normal one", "PET_VOICE=1\nPET_VOICE_RATE=fast", true, {"", 0.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before it left in said and choice.
        voice = FakeVoice();
        build(row.config);
        pet()._show_chat("你好呀。", 3000);
        EXPECT_EQ(voice.said, row.speaks ? Said{"你好呀。"} : Said{});
        EXPECT_EQ(voice.choice, row.choice);
    }
}

// The user's own words appear in the bubble in quotation marks but must stay unspoken, while the
// text that replaces them is spoken.
TEST_F(PetVoiceTest, TheUsersWordsAreNeverSaidBackButTheReplyIs)
{
    build("PET_VOICE=true\nMEMORY_ENABLED=false");
    // Two sentences, because the engine is given one at a time: when the echo arrives the second
    // is still waiting, and it must be dropped along with the first.
    pet()._show_chat("先说一句。再说一句。", 4000);
    ASSERT_TRUE(voice.speaking());
    ASSERT_TRUE(pet().submit_conversation_text("今天好累", {}));
    EXPECT_EQ(pet().bubble().text(), "「今天好累」");
    EXPECT_EQ(voice.stops, 1) << "the echo cut off what was being said";
    EXPECT_EQ(voice.said, Said{"先说一句。"}) << "and is not said itself";
    // Without a chat service the local reply follows on the next tick, and is said.
    ASSERT_EQ(harness->jobs.size(), 1u);
    // Runs the captured job by hand; its result reaches the bubble at the next tick.
    harness->jobs[0]();
    harness->tick_after(0.02);
    // Makes sure the reply has replaced the echo; otherwise the comparison below would be made
    // against the user's words.
    ASSERT_NE(pet().bubble().text(), "「今天好累」");
    ASSERT_EQ(voice.said.size(), 2u);
    // The voice has received just the first sentence while the bubble shows the whole reply, so
    // the beginnings are compared: six bytes, which is two Chinese characters in UTF-8.
    EXPECT_EQ(voice.said.back().substr(0, 6), pet().bubble().text().substr(0, 6));
}

// Follows the queue of sentences: finishing one hands over the next, and a new bubble text throws
// away what is left of the old one.
TEST_F(PetVoiceTest, ANewBubbleTextStopsTheOldOneAndTheGreetingAndIdleLinesAreSaid)
{
    build();
    harness->run_with_timers(1.0); // the greeting, 800 ms after start
    EXPECT_EQ(voice.said, Said{"我在。"});
    // Ends the greeting before the next text comes, so it is not cut off and the single stop
    // counted later belongs to the replaced sentences.
    voice.finish();
    pet()._show_chat("第一句。第二句。第三句。", 5000);
    voice.finish();
    EXPECT_EQ(voice.said.back(), "第二句。");
    pet()._show_chat("我回来啦。", 2200);
    EXPECT_EQ(voice.stops, 1);
    // Lets everything still queued be spoken; a leftover third sentence would turn up as the last
    // entry here.
    voice.finish_all();
    EXPECT_EQ(voice.said.back(), "我回来啦。") << "the third sentence of the old text is never said";
    pet()._say_something();
    // The idle line is picked by the pet, so the expectation is read from the bubble, trimmed as
    // the voice trims it.
    EXPECT_EQ(voice.said.back(), text::trim(pet().bubble().text()));
}

// Two ways to fall silent with different ends. Quiet mode drops what is said and the bubbles shown
// meanwhile; a text that arrives while the pet has stepped aside waits and is spoken on its
// return.
TEST_F(PetVoiceTest, QuietModeAndSteppingAsideMuteItAndItSpeaksAgainAfterwards)
{
    build();
    pet()._show_chat("一句长长的话。还有一句。", 5000);
    pet().quiet_mode();
    harness->tick_after(0.02);
    EXPECT_FALSE(voice.speaking()) << "quiet mode cuts off at once";
    EXPECT_EQ(voice.said, Said{"一句长长的话。"}) << "its own bubble is not said either";
    pet()._say_something();
    EXPECT_EQ(voice.said.size(), 1u) << "nothing while quiet";
    // Leaving quiet mode speaks its own line, which shows that the voice is open again before that
    // line appears.
    pet().normal_mode();
    EXPECT_EQ(voice.said.back(), "好，我陪着你。");
    voice.finish_all();

    pet()._show_chat("全屏前的话。后半句。", 5000);
    pet().fullscreen_in_front(true);
    harness->tick_after(0.02);
    EXPECT_FALSE(voice.speaking()) << "stepping aside cuts off";
    // Counted after the cut, so the check covers the new text alone and not the sentence that was
    // interrupted.
    const std::size_t before = voice.said.size();
    pet()._show_chat("等你回来再说。", 3000);
    EXPECT_EQ(voice.said.size(), before) << "nobody sees the bubble, nobody hears it";
    pet().fullscreen_in_front(false);
    harness->tick_after(0.02);
    EXPECT_EQ(voice.said.back(), "等你回来再说。") << "the text that waited is shown and said on return";
}

// The talking motion replaces the picture and not the action: the schedule stays on "rest" while
// the renderer is asked for "talk". It covers calm poses and leaves a motion that was asked for
// alone.
TEST_F(PetVoiceTest, TheCharacterTalksWhileTheVoiceSpeaksAndStopsWhenItEnds)
{
    build();
    // The renderer's slot is empty from here until the recorder is put in its place, so no tick
    // may come between. The plain pointer taken below stays good because the harness keeps the
    // recorder.
    auto recorder = std::make_unique<DrawnActions>(std::move(harness->renderer->impl));
    DrawnActions* drawn = recorder.get();
    harness->renderer->impl = std::move(recorder);
    pet()._hold_action("rest", 30.0);
    harness->tick_after(0.05);
    ASSERT_FALSE(drawn->drawn.empty());
    EXPECT_NE(drawn->drawn.back(), "talk");

    pet()._show_chat("说一句。", 3000);
    // Holds the calm pose again after the bubble was shown, so that "rest" is the action expected
    // below whatever the bubble brought with it.
    pet()._hold_action("rest", 30.0);
    harness->run_for(1.5); // past the cross-fade into the talking motion
    EXPECT_TRUE(pet().voice_talking());
    EXPECT_EQ(drawn->drawn.back(), "talk") << "a calm pose gives way to the talking motion";
    EXPECT_EQ(pet().schedule().action(), "rest") << "the action itself stays";
    voice.finish();
    harness->run_for(1.5);
    EXPECT_FALSE(pet().voice_talking());
    EXPECT_NE(drawn->drawn.back(), "talk");

    // A motion that is played keeps its own picture.
    pet()._show_chat("再说一句。", 3000);
    // The voice counts as talking here too, but the picture must follow the schedule's action
    // because a played motion comes first.
    pet()._play_command_action("wave");
    harness->run_for(1.0);
    EXPECT_TRUE(pet().voice_talking());
    EXPECT_TRUE(pet().manual_play_running());
    EXPECT_NE(drawn->drawn.back(), "talk");
    EXPECT_EQ(drawn->drawn.back(), pet().schedule().action());
}

// A pet that wants to speak and cannot says so on the console a single time, however many texts
// follow. With the voice switched off nothing is printed and the engine is not even asked.
TEST_F(PetVoiceTest, WithoutAUsableVoiceThePetSaysSoOnceAndRunsOn)
{
    struct Row {
        const char* name;
        std::string config;
        bool engine;
        bool noted;
    };
    const Row rows[] = {
        {"no engine, voice on", "PET_VOICE=true", false, true},
        {"no engine, voice off: nothing to say", "PET_VOICE=false", false, false},
        {"an engine with a voice", "PET_VOICE=true", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        voice = FakeVoice();
        // Set before the pet is built, since it looks for a usable voice once it runs.
        voice.engine = row.engine;
        ::testing::internal::CaptureStdout();
        build(row.config);
        // Runs past the greeting at 800 ms, so an engine that works has spoken once before the two
        // lines below.
        harness->run_with_timers(1.5);
        pet()._show_chat("第一句。", 3000);
        pet()._show_chat("第二句。", 3000);
        harness->run_for(0.5);
        voice.finish_all();
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string note = "这台电脑没有可用的中文语音";
        std::size_t count = 0;
        // Counts every occurrence, since finding the note at all would not show whether it was
        // repeated.
        for (std::size_t at = out.find(note); at != std::string::npos; at = out.find(note, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, row.noted ? 1u : 0u) << out;
        EXPECT_FALSE(pet().voice_talking());
        EXPECT_EQ(voice.said.size(), row.engine ? 3u : 0u) << "the greeting and the two lines";
        // True for the row with the voice off, whose setting ends in "false".
        if (!row.config.ends_with("true")) {
            EXPECT_EQ(voice.availability_checks, 0) << "a pet with the voice off never starts the engine";
        }
    }
}

// An engine that is still starting is neither usable nor failed. The latest text waits for it, and
// the note is held back until the outcome is known.
TEST_F(PetVoiceTest, AnEngineStillStartingSpeaksOnceReadyAndOnlyAFailedOneIsNoted)
{
    for (const bool engine : {true, false}) {
        SCOPED_TRACE(engine ? "the engine starts" : "the engine fails");
        voice = FakeVoice();
        // Both flags are set before the build: starting delays the answer, and engine decides what
        // started() will reveal.
        voice.starting = true;
        voice.engine = engine;
        ::testing::internal::CaptureStdout();
        build();
        harness->run_with_timers(1.5); // the look whether anything can be said
        pet()._show_chat("你好。", 3000);
        EXPECT_TRUE(voice.said.empty()) << "nothing can be said yet";
        voice.started();
        harness->tick_after(0.02);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Just the text shown last is spoken. The greeting came up while the engine was starting
        // and is not caught up on.
        EXPECT_EQ(voice.said, engine ? Said{"你好。"} : Said{}) << "what waited is said once the engine is up";
        // Compares two truth values: the note has to be there when the engine failed and absent
        // when it started.
        EXPECT_EQ(out.find("没有可用的中文语音") != std::string::npos, !engine) << out;
        if (!engine) {
            EXPECT_FALSE(pet().voice_talking()) << "no talking motion for words that cannot be said";
        }
    }
}

// Switches the voice on and off again without a restart. The text shown before it was on is not
// spoken afterwards, so the first entry in said is the line that follows the change.
TEST_F(PetVoiceTest, SavedVoiceSettingsApplyWhileRunning)
{
    build("PET_VOICE=false");
    pet()._show_chat("还没开。", 3000);
    EXPECT_TRUE(voice.said.empty());
    // Written before the command is sent, because the command carries the names of the changed
    // keys and not their values; those come from the file.
    harness->program.write(
        "pet_config.ini", "[DEFAULT]\nPET_VOICE=true\nPET_VOICE_NAME=Cantonese\nPET_VOICE_RATE=-0.5\n");
    harness->send_command(
        R"({"action": "apply_settings", "text": "", "keys": "PET_VOICE,PET_VOICE_NAME,PET_VOICE_RATE"})");
    EXPECT_EQ(voice.choice, (VoiceChoice{"Cantonese", -0.5}));
    pet()._show_chat("现在开了。", 3000);
    EXPECT_EQ(voice.said, Said{"现在开了。"});

    harness->program.write("pet_config.ini", "[DEFAULT]\nPET_VOICE=false\n");
    harness->send_command(R"({"action": "apply_settings", "text": "", "keys": "PET_VOICE"})");
    EXPECT_FALSE(voice.speaking()) << "switched off mid-sentence: silent at once";
    pet()._show_chat("又关了。", 3000);
    // Still the one line from the time the voice was on, so the text shown after switching off was
    // not passed on.
    EXPECT_EQ(voice.said.size(), 1u);
}

} // namespace
} // namespace velquin
