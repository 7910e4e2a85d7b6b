// The real pet's voice, heard: a private PulseAudio server with one null sink, speech-dispatcher with espeak-ng
// speaking into it, and the sink's monitor recorded while the pet shows a bubble. With the voice on the recording
// holds speech about as long as espeak-ng itself takes for the text; with the voice off, or in quiet mode, it stays
// silent; without a speech service the pet runs on and says so once.

#include "audio_stack.hpp"
#include "channel/command_file.hpp"
#include "channel/state_paths.hpp"
#include "common/json_io.hpp"
#include "pet_folder_paths.hpp"
#include "x11_session.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;
using json_io::Json;
using namespace testing::audio;

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// The lively mode's bubble.
constexpr const char* kLivelyText = "好，我活泼一会儿。";

/// A pet with the voice set by `voice_line`, its state files and a way to send it panel commands.
class VoicedPet
{
public:
    VoicedPet(PetFolder& folder, const std::string& voice_line)
        : folder_(folder)
        , paths_(pet_folder_state_paths(folder))
    {
        folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nAUTO_CHAT_ENABLED=false\n" + voice_line + "\n");
        const double started = wall_now();
        process = folder.start_pet({"--renderer", "tavi", "--x", "400", "--y", "300", "--no-chat"});
        running = status_after(
            started, [](const Json&) { return true; }, 90)
                      .has_value();
    }

    /// Asks for a mode change as the panel does; the pet answers with a bubble.
    double set_mode(const std::string& mode)
    {
        const double at = wall_now();
        _write_pet_command(paths_, "set_runtime_mode", at, "", Json{{"mode", mode}});
        return at;
    }
    std::optional<Json> status_after(double since, const std::function<bool(const Json&)>& wanted, double seconds = 30)
    {
        return wait_for<Json>(
            seconds,
            [&]() -> std::optional<Json> {
                try {
                    Json status = json_io::parse(read_bytes(paths_._status_file()));
                    if (status["updated_at"].get<double>() > since && wanted(status)) {
                        return status;
                    }
                } catch (const std::exception&) {
                    // not written yet
                }
                return std::nullopt;
            },
            50);
    }

    std::unique_ptr<BackgroundProcess> process;
    bool running = false;

private:
    PetFolder& folder_;
    StatePaths paths_;
};

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

/// Records for `seconds` (a wait that proves silence: nothing may be heard during it).
Loudness record_for(
    const AudioStack& audio, const testing::TempDir& folder, const std::function<void()>& cause, double seconds)
{
    const std::string file = folder.child("quiet.raw");
    const auto recorder = audio.record(folder, file);
    wait_for<bool>(10, [&]() -> std::optional<bool> {
        return fs::exists(file) && fs::file_size(file) > kRecordRate / 5 ? std::optional(true) : std::nullopt;
    });
    cause();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    kill(recorder->pid(), SIGINT);
    recorder->wait_exit(5);
    const std::string bytes = read_bytes(file);
    EXPECT_GT(bytes.size(), static_cast<std::size_t>(kRecordRate * 2 * seconds / 2)) << "the recorder recorded";
    return loudness(samples_of(bytes), kRecordRate);
}

TEST(PetVoiceOnX11, SpeaksTheBubbleIntoTheSoundServerAndStaysSilentInQuietMode)
{
    if (!on_private_display()) {
        run_on_private_display("PetVoiceOnX11.SpeaksTheBubbleIntoTheSoundServerAndStaysSilentInQuietMode");
        return;
    }
    PetFolder folder;
    AudioStack audio(folder, true);
    if (!audio.problem.empty()) {
        GTEST_SKIP() << "the audio stack cannot start here: " << audio.problem;
    }
    const auto reference = espeak_reference(folder, kLivelyText);
    ASSERT_TRUE(reference && reference->voiced_span > 0.3) << "espeak-ng wrote no speech";

    VoicedPet pet(folder, "PET_VOICE=true");
    ASSERT_TRUE(pet.running) << folder.output();
    const Loudness heard = record_speech(
        audio, folder, [&] { pet.set_mode("lively"); }, 30);
    EXPECT_GT(heard.loudest_rms, 1000.0) << "speech, not noise\n" << folder.output();
    // speech-dispatcher passes the text to espeak-ng at its normal pace: about as long as espeak-ng alone.
    EXPECT_GT(heard.voiced_span, 0.6 * reference->voiced_span) << "reference " << reference->voiced_span << " s";
    EXPECT_LT(heard.voiced_span, 1.8 * reference->voiced_span) << "reference " << reference->voiced_span << " s";
    std::cout << "[e2e] voice: heard " << heard.voiced_span << " s of speech for \"" << kLivelyText
              << "\", espeak-ng alone " << reference->voiced_span << " s" << std::endl;

    // Quiet mode mutes the voice, its own bubble included.
    const Loudness quiet = record_for(
        audio,
        folder,
        [&] {
            const double at = pet.set_mode("quiet");
            EXPECT_TRUE(pet.status_after(at, [](const Json& s) { return s["mode"] == "quiet" && s["chat_visible"]; }))
                << "the quiet bubble showed";
        },
        2.5);
    EXPECT_EQ(quiet.voiced_span, 0.0) << "loudest " << quiet.loudest_rms;
    EXPECT_EQ(count_of(folder.output(), "没有可用的中文语音"), 0u) << folder.output();
}

TEST(PetVoiceOnX11, SwitchedOffTheBubbleIsSilent)
{
    if (!on_private_display()) {
        run_on_private_display("PetVoiceOnX11.SwitchedOffTheBubbleIsSilent");
        return;
    }
    PetFolder folder;
    AudioStack audio(folder, true);
    if (!audio.problem.empty()) {
        GTEST_SKIP() << "the audio stack cannot start here: " << audio.problem;
    }
    VoicedPet pet(folder, "PET_VOICE=false");
    ASSERT_TRUE(pet.running) << folder.output();
    const Loudness heard = record_for(
        audio,
        folder,
        [&] {
            const double at = pet.set_mode("lively");
            EXPECT_TRUE(pet.status_after(at, [](const Json& s) { return s["mode"] == "lively" && s["chat_visible"]; }))
                << "the bubble showed";
        },
        3.0);
    EXPECT_EQ(heard.voiced_span, 0.0) << "loudest " << heard.loudest_rms;
}

TEST(PetVoiceOnX11, WithoutASpeechServiceThePetRunsOnAndSaysSoOnce)
{
    if (!on_private_display()) {
        run_on_private_display("PetVoiceOnX11.WithoutASpeechServiceThePetRunsOnAndSaysSoOnce");
        return;
    }
    PetFolder folder;
    AudioStack no_speech(folder, false);
    VoicedPet pet(folder, "PET_VOICE=true");
    ASSERT_TRUE(pet.running) << folder.output();
    const std::string note = "这台电脑没有可用的中文语音";
    const auto noted = wait_for<bool>(20, [&]() -> std::optional<bool> {
        return count_of(folder.output(), note) > 0 ? std::optional(true) : std::nullopt;
    });
    EXPECT_TRUE(noted) << folder.output();
    // Bubbles go on showing, and the pet goes on running, without a second note.
    for (const char* mode : {"lively", "normal"}) {
        const double at = pet.set_mode(mode);
        EXPECT_TRUE(pet.status_after(at, [&](const Json& s) { return s["mode"] == mode && s["chat_visible"]; }))
            << mode;
    }
    const double later = wall_now();
    EXPECT_TRUE(pet.status_after(later, [](const Json& s) { return s["running"] == true; })) << "still running";
    EXPECT_FALSE(pet.process->wait_exit(0));
    EXPECT_EQ(count_of(folder.output(), note), 1u) << folder.output();
}

} // namespace
} // namespace velquin
