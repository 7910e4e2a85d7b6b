// Line editing of the configuration: input is "key\nvalue\ntext...". Setting a plain key twice must give the same
// text as setting it once, and the result always ends in exactly one line feed.
#include "fuzz_support.hpp"
#include "panel/config_text.hpp"

#include <string>

namespace
{

bool plain_key(std::string_view key)
{
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input = velquin::fuzz::as_text(data, size);
    const auto first = input.find('\n');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::string_view key = input.substr(0, first);
    input.remove_prefix(first + 1);
    const auto second = input.find('\n');
    const std::string_view value = input.substr(0, second);
    const std::string_view text = second == std::string_view::npos ? std::string_view{} : input.substr(second + 1);

    const std::string once = velquin::panel::set_ini_value(text, key, value);
    if (once.empty() || once.back() != '\n' || (once.size() > 1 && once[once.size() - 2] == '\n')) {
        std::abort();
    }
    if (plain_key(key) && velquin::panel::set_ini_value(once, key, value) != once) {
        std::abort();
    }
    velquin::panel::strip_control_characters(input);
    return 0;
}
