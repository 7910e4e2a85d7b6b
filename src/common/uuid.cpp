#include "common/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace velquin
{

std::string uuid4_text()
{
    // random_device reads the operating system's entropy source, like Python's uuid4 (os.urandom). Opening it
    // costs far more than a read, and a memory file can ask for hundreds of thousands of ids, so each thread
    // keeps one.
    thread_local std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0F]);
    }
    return out;
}

std::string short_id()
{
    std::string hex;
    for (const char c : uuid4_text()) {
        if (c != '-') {
            hex.push_back(c);
        }
        if (hex.size() == 12) {
            break;
        }
    }
    return hex;
}

} // namespace velquin
