#pragma once
// What the voice tests share: a private PulseAudio server with one null sink, speech-dispatcher (espeak-ng)
// speaking into it, a recorder of the sink's monitor, and where in a recording there is sound.

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "x11_session.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin::testing::audio
{

inline constexpr const char* kSink = "velquin_voice_test";
inline constexpr int kRecordRate = 16000;

std::string read_bytes(const std::string& path);

/// Where sound is in 16-bit mono samples: the time from the first to the last 20 ms window whose RMS is above a
/// floor far over the null sink's digital silence, and the loudest window's RMS.
struct Loudness {
    double voiced_span = 0.0;
    double loudest_rms = 0.0;
};
Loudness loudness(const std::vector<std::int16_t>& samples, int rate);
/// Little-endian 16-bit samples from `offset` on.
std::vector<std::int16_t> samples_of(const std::string& bytes, std::size_t offset = 0);

/// How long espeak-ng itself speaks `text` with its Mandarin voice, from a WAV file it writes into `folder`.
std::optional<Loudness> espeak_reference(const TempDir& folder, const std::string& text);

/// A sound server and (optionally) a speech service of this test's own, in a private runtime and configuration
/// folder that programs started afterwards find through the environment; without the speech service nothing may
/// start one (autospawn is switched off). `problem` says why the stack did not start.
class AudioStack
{
public:
    AudioStack(const TempDir& folder, bool with_speech);
    ~AudioStack();
    AudioStack(const AudioStack&) = delete;
    AudioStack& operator=(const AudioStack&) = delete;

    /// Records the sink's monitor as raw 16 kHz mono 16-bit samples into `file` until the process ends.
    std::unique_ptr<x11::BackgroundProcess> record(const TempDir& folder, const std::string& file) const;

    std::string problem;

private:
    std::string runtime_;
    std::string config_;
    EnvGuard runtime_env_;
    EnvGuard config_env_;
    EnvGuard pulse_env_;
    EnvGuard speech_env_;
    std::unique_ptr<x11::BackgroundProcess> pulse_;
    std::unique_ptr<x11::BackgroundProcess> speech_;
};

/// Records while `cause` runs, until speech began and then a second and a half passed without it, or `seconds`
/// passed. `busy` (if given) is called while waiting, for a test that runs an event loop of its own.
Loudness record_speech(const AudioStack& audio,
    const TempDir& folder,
    const std::function<void()>& cause,
    double seconds,
    const std::function<void()>& busy = {});

} // namespace velquin::testing::audio
