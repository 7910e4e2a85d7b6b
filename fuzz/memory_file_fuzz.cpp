// The memory file: any content loads (as an empty memory when it is not one), and the loaded document can be
// turned into context text and saved.
#include "chat/conversation_memory.hpp"
#include "fuzz_support.hpp"

namespace
{

class FixedClock final : public velquin::Clock
{
public:
    double now() const override { return 1.7e9; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    velquin::fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folder = velquin::fuzz::scratch_folder();
    const auto path = folder / "pet_memory.json";
    std::error_code ec;
    std::filesystem::remove(folder / "pet_memory.json.unreadable", ec);
    velquin::fuzz::write_file(path, data, size);
    const FixedClock clock;
    int next_id = 0;
    velquin::ConversationMemory memory(path.string(), 0, clock, [&] { return "id" + std::to_string(++next_id); });
    memory.context();
    memory.add_turn("我叫小雨，我喜欢猫", "好的");
    return 0;
}
