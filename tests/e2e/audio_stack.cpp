/*
 * Runs a private sound server and speech service for tests and measures the speech that reaches
 * them. AudioStack sets the environment first, then starts PulseAudio, then speech-dispatcher,
 * waiting for each to be usable before going on. record_speech starts a recorder on the sink,
 * triggers the speech, and rereads the growing raw file until the sound has come and gone. Both it
 * and espeak_reference turn bytes into samples with samples_of and judge them with loudness, so
 * their results can be compared.
 */
#include "audio_stack.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace velquin::testing::audio
{

namespace fs = std::filesystem;
using x11::BackgroundProcess;
using x11::sh;
using x11::wait_for;

// A file that cannot be opened gives an empty string, which the callers treat as no sound, no
// reference or an empty log.
std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Works in whole windows of 20 ms, 320 samples at 16000 Hz, and leaves out an incomplete one at
// the end. Pauses between the first and last loud window count towards the span.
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
            // Keeps the first loud window once it is set, while last moves on to the end of each
            // later one. A single loud window at 16000 Hz thus gives 320 / 16000 = 0.02 s.
            first = first.value_or(start);
            last = start + window;
        }
    }
    // Without a loud window the span stays at 0.0, which record_speech takes as silence.
    if (first) {
        result.voiced_span = static_cast<double>(last - *first) / rate;
    }
    return result;
}

std::vector<std::int16_t> samples_of(const std::string& bytes, std::size_t offset)
{
    std::vector<std::int16_t> samples;
    // A single byte left at the end is skipped, as a file still being recorded may stop in the
    // middle of a sample.
    for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
        // Going through uint8_t keeps a negative char from spreading its sign into the other byte:
        // 0x34 0x12 gives 4660, and 0xFF 0xFF gives -1.
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i])
            | (static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8)));
    }
    return samples;
}

std::optional<Loudness> espeak_reference(const TempDir& folder, const std::string& text)
{
    const std::string wav = folder.child("reference.wav");
    sh("espeak-ng -v cmn -w '" + wav + "' '" + text + "' 2>/dev/null");
    const std::string bytes = read_bytes(wav);
    const std::size_t data = bytes.find("data");
    if (bytes.size() < 44 || data == std::string::npos) {
        return std::nullopt;
    }
    // The sample rate is stored little-endian from byte 24 of a plain WAV header; 22050 is 0x22
    // 0x56 0x00. The size check above guarantees that these bytes exist.
    const int rate = static_cast<std::uint8_t>(bytes[24]) | (static_cast<std::uint8_t>(bytes[25]) << 8)
        | (static_cast<std::uint8_t>(bytes[26]) << 16);
    // Skips the "data" tag and the four-byte size after it; the size is not used, and samples run
    // to the end of the file.
    return loudness(samples_of(bytes, data + 8), rate);
}

// The environment guards are members set up before the body runs, so every program started here
// sees the private folders. PULSE_SERVER and SPEECHD_ADDRESS get no value, as either could lead
// clients to another server. A failed start sets problem and returns instead of throwing, so the
// destructor still runs and stops whatever was started.
AudioStack::AudioStack(const TempDir& folder, bool with_speech)
    : runtime_(folder.child("runtime"))
    , config_(folder.child("config"))
    , runtime_env_("XDG_RUNTIME_DIR", runtime_)
    , config_env_("XDG_CONFIG_HOME", config_)
    , pulse_env_("PULSE_SERVER", std::nullopt)
    , speech_env_("SPEECHD_ADDRESS", std::nullopt)
{
    fs::create_directories(runtime_ + "/speech-dispatcher");
    fs::create_directories(config_ + "/speech-dispatcher");
    // XDG_RUNTIME_DIR is expected to be open to its owner only.
    chmod(runtime_.c_str(), 0700);
    if (!with_speech) {
        // Nothing may start a speech service behind the test's back: libspeechd spawns one on demand.
        std::ofstream(config_ + "/speech-dispatcher/speechd.conf") << "DisableAutoSpawn\n";
        return;
    }
    // Stays in the foreground so that the process held here is the server itself. With -n no
    // default script is loaded, which leaves just the two modules named below.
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
    // The result has three states: true when the sink is listed, false when the server has already
    // exited, which ends the wait early, and empty when time ran out.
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
    // Comes before speech-dispatcher starts, so that its sound goes to the sink record() listens
    // to.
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
        return;
    }
    // The socket comes before the synthesis modules: a client that asks too early is told there are no voices.
    const auto voices = wait_for<bool>(20, [&]() -> std::optional<bool> {
        return sh("spd-say -L 2>/dev/null").find("Mandarin") != std::string::npos ? std::optional(true) : std::nullopt;
    });
    if (!voices) {
        problem = "speech-dispatcher offers no Mandarin voice (is speech-dispatcher-espeak-ng installed?): "
            + read_bytes(folder.child("speechd.log"));
    }
}

// The members go after this body, the processes before the environment guards, so the variables
// last as long as the programs that use them.
AudioStack::~AudioStack()
{
    // The speech service stops its synthesis modules when asked to end; a kill would leave them running.
    for (auto* process : {speech_.get(), pulse_.get()}) {
        // Speech comes first, while its sound server still runs. Either pointer may be null, and a
        // process that has already ended must not be signalled.
        if (process && !process->wait_exit(0)) {
            kill(process->pid(), SIGTERM);
            process->wait_exit(10);
        }
    }
}

// The format matches what samples_of and loudness are given: 16000 mono samples of two bytes, or
// 32000 bytes a second. The low latency makes the file grow in small steps, which the polling in
// record_speech needs.
std::unique_ptr<BackgroundProcess> AudioStack::record(const TempDir& folder, const std::string& file) const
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

Loudness record_speech(const AudioStack& audio,
    const TempDir& folder,
    const std::function<void()>& cause,
    double seconds,
    const std::function<void()>& busy)
{
    const std::string file = folder.child("heard.raw");
    const auto recorder = audio.record(folder, file);
    // The recorder needs a moment to connect; silence from then on shows it records.
    wait_for<bool>(10, [&]() -> std::optional<bool> {
        // 3200 bytes are 1600 samples, a tenth of a second. The outcome of this wait is not
        // checked; without a recording the final result is simply silence.
        return fs::exists(file) && fs::file_size(file) > kRecordRate / 5 ? std::optional(true) : std::nullopt;
    });
    cause();
    // With a small interval, so an event loop run by `busy` keeps up.
    wait_for<bool>(
        seconds,
        [&]() -> std::optional<bool> {
            if (busy) {
                busy();
            }
            // Reads the whole recording again at each poll, because the first loud window may lie
            // anywhere in it.
            const std::vector<std::int16_t> samples = samples_of(read_bytes(file));
            const Loudness so_far = loudness(samples, kRecordRate);
            if (so_far.voiced_span == 0.0) {
                return std::nullopt;
            }
            const std::size_t tail = std::min<std::size_t>(samples.size(), kRecordRate * 3 / 2);
            const std::vector<std::int16_t> last(samples.end() - static_cast<long>(tail), samples.end());
            // The last 24000 samples, 1.5 s, must all be quiet. A shorter recording cannot end the
            // wait, and a pause in the speech of that length does end it.
            return tail == kRecordRate * 3 / 2 && loudness(last, kRecordRate).voiced_span == 0.0 ? std::optional(true)
                                                                                                 : std::nullopt;
        },
        busy ? 20 : 200);
    // An interrupt lets parecord finish its file; the wait after it ensures that the final read
    // sees all of it.
    kill(recorder->pid(), SIGINT);
    recorder->wait_exit(5);
    return loudness(samples_of(read_bytes(file)), kRecordRate);
}

} // namespace velquin::testing::audio
