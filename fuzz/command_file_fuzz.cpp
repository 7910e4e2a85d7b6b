// The pet's command file: any content is either a command object or discarded, and the file is always consumed.
#include "channel/command_file.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    velquin::fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = velquin::fuzz::scratch_folder() / "pet_command.json";
    velquin::fuzz::write_file(path, data, size);
    const auto command = velquin::_read_pet_command(path, 1.7e9);
    if ((command && !command->record().is_object()) || std::filesystem::exists(path)) {
        std::abort();
    }
    return 0;
}
