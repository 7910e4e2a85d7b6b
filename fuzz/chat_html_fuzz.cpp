// The html chat-log parser and the clean-up of its pairs.
#include "chat/chat_history_parse.hpp"
#include "fuzz_support.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        velquin::_cleanup_parsed_lines(velquin::_parse_html(velquin::fuzz::as_text(data, size)));
    } catch (const std::runtime_error&) {
        // A document nested too deeply to walk is refused with a message.
    }
    return 0;
}
