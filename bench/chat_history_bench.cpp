// Import speed of exported chat logs: a plain-text log of the common "time name / message" block layout and one of
// "name: message" lines, at 1 and 8 MB, read from a file as start-up does. Reports bytes per second.

#include "chat/chat_history.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

std::string write_log(const std::string& name, std::size_t bytes, bool blocks)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string speaker = i % 2 ? "小红" : "小明";
        const std::string message = "今天天气不错呀，我们出去走走吧 " + std::to_string(i);
        const std::string entry = blocks
            ? "2024-01-01 12:" + std::to_string(10 + i % 50) + ":00 " + speaker + "\n" + message + "\n"
            : speaker + "：" + message + "\n";
        out << entry;
        written += entry.size();
    }
    return path.string();
}

void BM_ImportLog(benchmark::State& state, bool blocks)
{
    const auto bytes = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    const std::string path =
        write_log(std::string("velquin_bench_chat_") + (blocks ? "blocks" : "lines") + ".txt", bytes, blocks);
    for (auto _ : state) {
        velquin::ChatHistory history(path, "小明", "小红");
        benchmark::DoNotOptimize(history.summary());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    std::filesystem::remove(path);
}

BENCHMARK_CAPTURE(BM_ImportLog, blocks, true)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportLog, lines, false)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
