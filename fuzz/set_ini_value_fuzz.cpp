// Line editing of the configuration: input is "key\nvalue\ntext...". The result always ends in exactly one line
// feed, setting a key twice gives the same text as setting it once, and whenever the text parses, the reader reads
// back exactly the value the editor wrote (trimmed, without control characters) and every other setting as it was.
#include "channel/ini_file.hpp"
#include "channel/ini_lexer.hpp"
#include "common/text.hpp"
#include "fuzz_support.hpp"
#include "panel/config_text.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace
{

std::optional<velquin::IniFile> parsed(std::string_view text)
{
    try {
        return velquin::IniFile::parse(text, "fuzz.ini");
    } catch (const velquin::ConfigError&) {
        return std::nullopt;
    }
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
    velquin::strip_control_characters(input);

    if (!velquin::is_ini_key(key)) {
        try {
            velquin::panel::set_ini_value(text, key, value);
        } catch (const std::invalid_argument&) {
            return 0;
        }
        std::abort(); // a key no line can hold must be refused
    }
    const std::string once = velquin::panel::set_ini_value(text, key, value);
    if (once.empty() || once.back() != '\n' || (once.size() > 1 && once[once.size() - 2] == '\n')) {
        std::abort();
    }
    if (velquin::panel::set_ini_value(once, key, value) != once) {
        std::abort();
    }

    const auto before = parsed(text);
    if (!before || !velquin::text::is_valid_utf8(value)) {
        return 0;
    }
    const auto after = parsed(once);
    if (!after) {
        std::abort(); // a readable file stays readable
    }
    const std::string written = velquin::text::trim(velquin::strip_control_characters(value));
    if (after->get(key) != written) {
        std::abort(); // the reader reads back exactly what the editor wrote
    }
    const std::string lowered = velquin::text::lower(key);
    for (const auto& [other, old_value] : before->defaults()) {
        if (other != lowered && after->get(other) != old_value) {
            std::abort(); // and every other setting as it was
        }
    }
    if (after->defaults().size() != before->defaults().size() + (before->get(key) ? 0 : 1)) {
        std::abort();
    }
    return 0;
}
