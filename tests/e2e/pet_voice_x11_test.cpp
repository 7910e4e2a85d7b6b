// The real pet's voice, heard: a private PulseAudio server with one null sink, speech-dispatcher with espeak-ng
// speaking into it, and the sink's monitor recorded while the pet shows a bubble. With the voice on the recording
// holds speech about as long as espeak-ng itself takes for the text; with the voice off, or in quiet mode, it stays
// silent; without a speech service the pet runs on and says so once.

#include "channel/command_file.hpp"
#include "channel/state_paths.hpp"
#include "common/json_io.hpp"
#include "pet_folder_paths.hpp"
#include "support/env_guard.hpp"
#include "x11_session.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;
using json_io::Json;

constexpr const char* kSink = "velquin_voice_test";
constexpr int kRecordRate = 16000;
/// The lively mode's bubble.
constexpr const char* kLivelyText = "好，我活泼一会儿。";

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

/// Where sound is in 16-bit mono samples: the time from the first to the last 20 ms window whose RMS is above a
/// floor far over the null sink's digital silence, and the loudest window's RMS.
struct Loudness {
    double voiced_span = 0.0;
    double loudest_rms = 0.0;
};

Loudness loudness(const std::vector<std::int16_t>& samples, int rate)
{
    constexpr double kFloor = 200.0;
    const std::size_t window = static_cast<std::size_t>(rate / 50);
    Loudness result;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        const double rms = std::sqrt(sum / static_cast<double>(window));
        result.loudest_rms = std::max(result.loudest_rms, rms);
        if (rms > kFloor) {
            first = first.value_or(start);
            last = start + window;
        }
    }
    if (first) {
        result.voiced_span = static_cast<double>(last - *first) / rate;
    }
    return result;
}

std::vector<std::int16_t> samples_of(const std::string& bytes, std::size_t offset = 0)
{
    std::vector<std::int16_t> samples;
    for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i])
            | (static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8)));
    }
    return samples;
}

/// How long espeak-ng itself speaks `text` with its Mandarin voice, from a WAV file it writes.
std::optional<Loudness> espeak_reference(const testing::TempDir& folder, const std::string& text)
{
    const std::string wav = folder.child("reference.wav");
    sh("espeak-ng -v cmn -w '" + wav + "' '" + text + "' 2>/dev/null");
    const std::string bytes = read_bytes(wav);
    const std::size_t data = bytes.find("data");
    if (bytes.size() < 44 || data == std::string::npos) {
        return std::nullopt;
    }
    const int rate = static_cast<std::uint8_t>(bytes[24]) | (static_cast<std::uint8_t>(bytes[25]) << 8)
        | (static_cast<std::uint8_t>(bytes[26]) << 16);
    return loudness(samples_of(bytes, data + 8), rate);
}

/// A sound server and (optionally) a speech service of this test's own, in a private runtime and configuration
/// folder that the pet started afterwards finds through the environment. `problem` says why it did not start.
class AudioStack
{
public:
    AudioStack(const testing::TempDir& folder, bool with_speech)
        : runtime_(folder.child("runtime"))
        , config_(folder.child("config"))
        , runtime_env_("XDG_RUNTIME_DIR", runtime_)
        , config_env_("XDG_CONFIG_HOME", config_)
        , pulse_env_("PULSE_SERVER", std::nullopt)
        , speech_env_("SPEECHD_ADDRESS", std::nullopt)
    {
        fs::create_directories(runtime_ + "/speech-dispatcher");
        fs::create_directories(config_ + "/speech-dispatcher");
        chmod(runtime_.c_str(), 0700);
        if (!with_speech) {
            // Nothing may start a speech service behind the test's back: libspeechd spawns one on demand.
            std::ofstream(config_ + "/speech-dispatcher/speechd.conf") << "DisableAutoSpawn\n";
            return;
        }
        pulse_ = std::make_unique<BackgroundProcess>("/usr/bin/pulseaudio",
            std::vector<std::string>{"--daemonize=no",
                "-n",
                "--exit-idle-time=-1",
                "--use-pid-file=no",
                "--realtime=no",
                "--high-priority=no",
                "--log-target=stderr",
                "--load=module-native-protocol-unix",
                std::string("--load=module-null-sink sink_name=") + kSink},
            folder.str(),
            folder.child("pulseaudio.log"));
        const auto sink = wait_for<bool>(20, [&]() -> std::optional<bool> {
            if (pulse_->wait_exit(0)) {
                return false;
            }
            return sh("pactl list short sinks 2>/dev/null").find(kSink) != std::string::npos ? std::optional(true)
                                                                                             : std::nullopt;
        });
        if (!sink || !*sink) {
            problem = "PulseAudio did not start: " + read_bytes(folder.child("pulseaudio.log"));
            return;
        }
        sh(std::string("pactl set-default-sink ") + kSink);
        const std::string socket = runtime_ + "/speech-dispatcher/speechd.sock";
        speech_ = std::make_unique<BackgroundProcess>("/usr/bin/speech-dispatcher",
            std::vector<std::string>{"--run-single",
                "--timeout",
                "0",
                "--communication-method",
                "unix_socket",
                "--socket-path",
                socket,
                "--pid-file",
                runtime_ + "/speechd.pid"},
            folder.str(),
            folder.child("speechd.log"));
        const auto listening = wait_for<bool>(20, [&]() -> std::optional<bool> {
            if (speech_->wait_exit(0)) {
                return false;
            }
            return fs::exists(socket) ? std::optional(true) : std::nullopt;
        });
        if (!listening || !*listening) {
            problem = "speech-dispatcher did not start: " + read_bytes(folder.child("speechd.log"));
        }
    }
    ~AudioStack()
    {
        // The speech service stops its synthesis modules when asked to end; a kill would leave them running.
        for (auto* process : {speech_.get(), pulse_.get()}) {
            if (process && !process->wait_exit(0)) {
                kill(process->pid(), SIGTERM);
                process->wait_exit(10);
            }
        }
    }
    AudioStack(const AudioStack&) = delete;
    AudioStack& operator=(const AudioStack&) = delete;

    /// Records the sink's monitor as raw 16 kHz mono 16-bit samples into `file` until the process ends.
    std::unique_ptr<BackgroundProcess> record(const testing::TempDir& folder, const std::string& file) const
    {
        return std::make_unique<BackgroundProcess>("/usr/bin/parecord",
            std::vector<std::string>{"--raw",
                "--format=s16le",
                "--rate=" + std::to_string(kRecordRate),
                "--channels=1",
                "--latency-msec=50",
                std::string("--device=") + kSink + ".monitor",
                file},
            folder.str(),
            folder.child("parecord.log"));
    }

    std::string problem;

private:
    std::string runtime_;
    std::string config_;
    testing::EnvGuard runtime_env_;
    testing::EnvGuard config_env_;
    testing::EnvGuard pulse_env_;
    testing::EnvGuard speech_env_;
    std::unique_ptr<BackgroundProcess> pulse_;
    std::unique_ptr<BackgroundProcess> speech_;
};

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

/// Records until speech began and then a second and a half passed without it, or `seconds` passed.
Loudness record_speech(
    const AudioStack& audio, const testing::TempDir& folder, const std::function<void()>& cause, double seconds)
{
    const std::string file = folder.child("heard.raw");
    const auto recorder = audio.record(folder, file);
    // The recorder needs a moment to connect; silence from then on shows it records.
    wait_for<bool>(10, [&]() -> std::optional<bool> {
        return fs::exists(file) && fs::file_size(file) > kRecordRate / 5 ? std::optional(true) : std::nullopt;
    });
    cause();
    wait_for<bool>(
        seconds,
        [&]() -> std::optional<bool> {
            const std::vector<std::int16_t> samples = samples_of(read_bytes(file));
            const Loudness so_far = loudness(samples, kRecordRate);
            if (so_far.voiced_span == 0.0) {
                return std::nullopt;
            }
            const std::size_t tail = std::min<std::size_t>(samples.size(), kRecordRate * 3 / 2);
            const std::vector<std::int16_t> last(samples.end() - static_cast<long>(tail), samples.end());
            return tail == kRecordRate * 3 / 2 && loudness(last, kRecordRate).voiced_span == 0.0 ? std::optional(true)
                                                                                                 : std::nullopt;
        },
        200);
    kill(recorder->pid(), SIGINT);
    recorder->wait_exit(5);
    return loudness(samples_of(read_bytes(file)), kRecordRate);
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
