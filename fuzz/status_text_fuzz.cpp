// The panel's information lines from the pet's status file and from the memory file.
#include "fuzz_support.hpp"
#include "panel/status_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = velquin::fuzz::scratch_folder() / "pet_status.json";
    velquin::fuzz::write_file(path, data, size);
    if (velquin::panel::runtime_status_text(path.string(), 1.7e9).empty()) {
        std::abort();
    }
    if (velquin::panel::memory_summary(path.string()).empty()) {
        std::abort();
    }
    return 0;
}
