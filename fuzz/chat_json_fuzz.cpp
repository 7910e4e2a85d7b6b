// The json chat-log reader: the document streamed in pieces (decoded as it is read) must give exactly what the
// whole-document parser gives for the whole text decoded at once, and the clean-up of its pairs must hold.
#include "chat/chat_history_parse.hpp"
#include "chat/chat_history_text.hpp"
#include "fuzz_support.hpp"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace
{

/// The bytes handed over `piece` bytes at a time, as a file or an archive entry would be.
velquin::ChatLogPieces pieces_of(std::string_view bytes, std::size_t piece)
{
    return velquin::ChatLogPieces([bytes, piece]() {
        auto at = std::make_shared<std::size_t>(0);
        return velquin::ChatLogPass([bytes, piece, at]() {
            const std::string_view next = bytes.substr(*at, piece);
            *at += next.size();
            return next;
        });
    });
}

struct Result {
    std::vector<velquin::ChatPair> pairs;
    std::size_t found = 0;
    bool threw = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = velquin::fuzz::as_text(data, size);
    // The first byte picks how small the pieces are, so pieces cut escapes, characters and byte-order marks.
    const std::size_t piece = size > 0 ? 1 + data[0] % 17 : 1;
    const std::string whole_text = velquin::decode_chat_log_bytes(std::string(bytes));

    Result whole;
    try {
        whole.pairs = velquin::_parse_json(whole_text);
        whole.found = whole.pairs.size();
        velquin::_cleanup_parsed_lines(whole.pairs);
    } catch (const std::runtime_error&) {
        whole.threw = true; // a document nested too deeply to walk is refused with a message
    }

    const velquin::ChatLogPass decoded = velquin::decoded_chat_log_text(pieces_of(bytes, piece));
    std::string streamed_text;
    const velquin::ChatLogPass recorded = [&]() {
        const std::string_view next = decoded();
        streamed_text.append(next);
        return next;
    };
    Result streamed;
    try {
        streamed.pairs = velquin::parse_json_pass(recorded, false, streamed.found);
    } catch (const std::runtime_error&) {
        streamed.threw = true;
    }
    while (!recorded().empty()) { }
    if (streamed_text != whole_text || streamed.threw != whole.threw || streamed.pairs != whole.pairs
        || streamed.found != whole.found) {
        std::abort();
    }
    return 0;
}
