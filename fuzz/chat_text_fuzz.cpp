// The text chat-log parser and the clean-up of its pairs; and the line-by-line reading of a big log, which must give
// exactly what the whole text gives, wherever the text is cut into pieces.
#include "chat/chat_history_parse.hpp"
#include "chat/chat_history_text.hpp"
#include "fuzz_support.hpp"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = velquin::fuzz::as_text(data, size);
    try {
        const auto whole = velquin::_cleanup_parsed_lines(velquin::_parse_text(text));

        velquin::ChatTextParser parser(true);
        velquin::ChatLogLineSplitter splitter(
            velquin::MAX_CHAT_LINE_BYTES + 1, [&parser](std::string_view line) { parser.add_line(line); });
        const std::size_t cut = size == 0 ? 0 : (size / 2 + data[0]) % (size + 1);
        splitter.feed(text.substr(0, cut));
        splitter.feed(text.substr(cut));
        splitter.finish();
        if (parser.finish() != whole || splitter.lines() != velquin::count_chat_log_lines(text)) {
            std::abort(); // reading in pieces differs from reading the whole
        }
    } catch (const std::runtime_error&) {
        // A document nested too deeply to walk is refused with a message.
    }
    return 0;
}
