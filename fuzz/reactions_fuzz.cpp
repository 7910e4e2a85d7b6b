// Reaction detection on any message: a rule's name or neutral, never a failure.
#include "chat/reactions.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const velquin::Reaction reaction = velquin::_detect_reaction(velquin::fuzz::as_text(data, size));
    if (reaction.name.empty() || velquin::quick_reply_lines(reaction.name).empty()) {
        std::abort();
    }
    return 0;
}
