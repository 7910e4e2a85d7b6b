// The configuration file's INI dialect: any bytes either parse or raise ConfigError.
#include "channel/ini_file.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const velquin::IniFile ini = velquin::IniFile::parse(velquin::fuzz::as_text(data, size), "fuzz.ini");
        for (const auto& [key, value] : ini.defaults()) {
            if (ini.get(key) != value) {
                std::abort(); // every stored key must be found again by its own name
            }
        }
    } catch (const velquin::ConfigError&) {
    }
    return 0;
}
