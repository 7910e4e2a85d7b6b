// The Qt voice against a real speech service (speech-dispatcher with espeak-ng, into a private PulseAudio null
// sink): a text of several sentences is said one sentence after the other, each started when the engine reports
// the last one done, and the whole takes about as long as espeak-ng alone; a new text cuts the old one off.

#include "audio_stack.hpp"
#include "voice/narrator.hpp"
#include "voice/qt_voice.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using namespace testing::audio;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "qt_voice_speech_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

void run_events()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// Runs the event loop until `done` or `seconds` pass; whether it was done.
bool run_until(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000) {
            return false;
        }
        run_events();
    }
    return true;
}

/// One sound server and speech service for all cases: a process keeps to the speech service it first reached.
class QtVoiceSpeech : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        application();
        shared_folder = new testing::TempDir();
        shared_audio = new AudioStack(*shared_folder, true);
    }
    static void TearDownTestSuite()
    {
        delete shared_audio;
        delete shared_folder;
    }
    void SetUp() override
    {
        if (!shared_audio->problem.empty()) {
            GTEST_SKIP() << "the audio stack cannot start here: " << shared_audio->problem;
        }
        voice = std::make_unique<QtVoice>();
        narrator = std::make_unique<Narrator>(*voice, [this] { ++utterances; });
        narrator->set_enabled(true);
        ASSERT_TRUE(run_until([&] { return voice->available().has_value(); }, 30)) << "the engine never started";
        ASSERT_TRUE(*voice->available()) << "no Chinese voice from speech-dispatcher";
    }
    void TearDown() override
    {
        narrator.reset();
        voice.reset();
    }

    static inline testing::TempDir* shared_folder = nullptr;
    static inline AudioStack* shared_audio = nullptr;
    testing::TempDir& folder = *shared_folder;
    AudioStack& audio = *shared_audio;
    std::unique_ptr<QtVoice> voice;
    std::unique_ptr<Narrator> narrator;
    int utterances = 0;
};

TEST_F(QtVoiceSpeech, SaysEverySentenceInTurnAsLongAsTheEngineTakesForTheText)
{
    const std::string text = "你好。今天天气很好！我们出去走走吧。";
    const auto reference = espeak_reference(folder, text);
    ASSERT_TRUE(reference && reference->voiced_span > 1.0) << "espeak-ng wrote no speech";
    EXPECT_NE(voice->voice_name().find("Mandarin"), std::string::npos) << voice->voice_name();

    const Loudness heard = record_speech(
        audio, folder, [&] { narrator->bubble_shown(text, BubbleKind::Line); }, 40, run_events);
    EXPECT_TRUE(run_until([&] { return !narrator->talking(); }, 10));
    EXPECT_EQ(utterances, 3) << "each sentence ended by itself, the next one following";
    EXPECT_GT(heard.loudest_rms, 1000.0);
    // The pauses between sentences add a little to espeak-ng's own run of the whole text.
    EXPECT_GT(heard.voiced_span, 0.6 * reference->voiced_span) << "reference " << reference->voiced_span << " s";
    EXPECT_LT(heard.voiced_span, 2.0 * reference->voiced_span) << "reference " << reference->voiced_span << " s";
    std::cout << "[e2e] voice: three sentences heard over " << heard.voiced_span << " s, espeak-ng alone "
              << reference->voiced_span << " s" << std::endl;
}

TEST_F(QtVoiceSpeech, ANewTextCutsTheOldOneOff)
{
    const std::string long_text = "这是一段很长很长的话，会说上好几秒钟，一直说下去，不会很快说完的。";
    const std::string short_text = "好。";
    const auto long_reference = espeak_reference(folder, long_text);
    ASSERT_TRUE(long_reference);
    const Loudness heard = record_speech(
        audio,
        folder,
        [&] {
            narrator->bubble_shown(long_text, BubbleKind::Line);
            // A moment into the long text, the short one replaces it.
            run_until([&] { return false; }, 0.8);
            narrator->bubble_shown(short_text, BubbleKind::Line);
        },
        40,
        run_events);
    EXPECT_TRUE(run_until([&] { return !narrator->talking(); }, 10));
    EXPECT_GT(heard.voiced_span, 0.0);
    EXPECT_LT(heard.voiced_span, 0.6 * long_reference->voiced_span)
        << "the long text was cut off; reference " << long_reference->voiced_span << " s";
}

} // namespace
} // namespace velquin
