// Loading costs of inputs that can be large: a sequence pack's animation.json with 20,000 entries naming one
// picture, a Live2D description listing 200,000 absent textures, and a 50 MB memory file. Each reports its time and,
// as counters, the resident memory it left behind (rss_after_mb - rss_before_mb) and at its peak.

#include "chat/conversation_memory.hpp"
#include "common/clock.hpp"
#include "render/image.hpp"
#include "render/live2d_check.hpp"
#include "render/png_io.hpp"
#include "render/sequence_renderer.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using namespace velquin;

// Returns the process's current resident memory in MiB. The second field of statm counts pages, so
// the page size turns it into bytes: 25,600 pages of 4,096 bytes give 100. If the file can't be
// read, both counts stay 0 and so does the result.
double resident_mb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The kernel's high-water mark covers the whole process and does not drop when memory is freed, so
// a benchmark that runs after a hungrier one still reports the earlier peak.
double peak_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // stod skips the padding after the six-character key and stops at the unit: "VmHWM:
            // 204800 kB" gives 204800 / 1024 = 200.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// Each name gets its own folder under one parent that carries the process id, so parallel runs
// don't collide. The benchmarks delete that shared parent when they finish, so nothing placed here
// outlasts the benchmark that made it.
fs::path scratch(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("velquin-bench-" + std::to_string(::getpid())) / name;
    fs::create_directories(folder);
    return folder;
}

void BM_AnimationJsonEntriesNamingOnePicture(benchmark::State& state)
{
    const auto entries = static_cast<int>(state.range(0));
    const fs::path pack = scratch("pack");
    // A 320 x 480 figure, as the packs the project draws carry.
    render::encode_png(render::Image(320, 480, {200, 120, 90, 255}), pack / "rest_0.png");
    std::ofstream description(pack / "animation.json");
    description << R"({"actions": {"rest": [)";
    for (int index = 0; index < entries; ++index) {
        description << (index ? ", " : "") << R"({"file": "rest_0.png", "duration": 0.1})";
    }
    description << "]}}";
    // The text must be flushed to disk before the renderer reads it; the stream itself lives until
    // the function ends.
    description.close();
    const double before = resident_mb();
    double after = before;
    for (auto _ : state) {
        render::SequenceFrameRenderer renderer(160, pack.string(), pack.parent_path().string());
        // Sampled while the renderer is still alive, so its frames count; the value of the last
        // iteration is the one reported.
        after = resident_mb();
        benchmark::DoNotOptimize(renderer.action_frames.size());
    }
    state.counters["description_kb"] = static_cast<double>(fs::file_size(pack / "animation.json")) / 1024.0;
    state.counters["rss_growth_loaded_mb"] = after - before;
    state.counters["peak_mb"] = peak_mb();
    fs::remove_all(pack.parent_path());
}
BENCHMARK(BM_AnimationJsonEntriesNamingOnePicture)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Live2DCheckAbsentTextures(benchmark::State& state)
{
    const auto textures = static_cast<int>(state.range(0));
    const fs::path model = scratch("live2d");
    std::ofstream description(model / "figure.model3.json");
    // Neither the moc3 file nor any texture is created, so the names lead to nothing on disk.
    description << R"({"FileReferences": {"Moc": "figure.moc3", "Textures": [)";
    for (int index = 0; index < textures; ++index) {
        description << (index ? ", " : "") << "\"textures/texture_" << index << ".png\"";
    }
    description << "]}}";
    description.close();
    // Declared outside the loop so that the last iteration's count is still there for the counter.
    std::size_t missing = 0;
    for (auto _ : state) {
        missing = render::inspect_live2d_model(model.string(), model.string()).missing_files.size();
        benchmark::DoNotOptimize(missing);
    }
    state.counters["missing_files"] = static_cast<double>(missing);
    fs::remove_all(model.parent_path());
}
BENCHMARK(BM_Live2DCheckAbsentTextures)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_MemoryFileLoad(benchmark::State& state)
{
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const fs::path folder = scratch("memory");
    const fs::path path = folder / "pet_memory.json";
    {
        // Many long turns, as an old program that never pruned might leave.
        std::ofstream file(path);
        file << R"({"version": 3, "facts": [], "preferences": [], "notes": [], "recent_turns": [)";
        const std::string turn = R"({"user": ")" + std::string(400, 'u') + R"(", "pet": ")" + std::string(400, 'p')
            + R"(", "time": "2024-01-01 10:00:00"})";
        std::size_t written = 0;
        // The shift binds before the comparison. A turn is 854 bytes plus 2 for the separator, so
        // 50 MiB (52,428,800 bytes) takes 61,249 turns.
        for (int index = 0; written < megabytes << 20; ++index) {
            file << (index ? ", " : "") << turn;
            written += turn.size() + 2;
        }
        // The stream closes with this block, which completes the file before the first load.
        file << "]}";
    }
    const SystemClock clock;
    const double before = resident_mb();
    double after = before;
    for (auto _ : state) {
        ConversationMemory memory(path.string(), 16, clock);
        after = resident_mb();
        benchmark::DoNotOptimize(memory.recent_limit());
    }
    state.counters["file_mb"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
    state.counters["rss_growth_loaded_mb"] = after - before;
    state.counters["peak_mb"] = peak_mb();
    fs::remove_all(folder.parent_path());
}
// A fixed iteration count spares the library's trial runs, each of which would write the large
// file again.
BENCHMARK(BM_MemoryFileLoad)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
