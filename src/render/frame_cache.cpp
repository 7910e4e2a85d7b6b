#include "render/frame_cache.hpp"

#include "common/atomic_file.hpp"
#include "common/mapped_file.hpp"
#include "common/platform.hpp"

#include <bit>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace velquin::render
{

namespace
{

// Bumped whenever the entry layout changes; the preparation itself is versioned by the caller's options.
constexpr std::string_view kMagic = "VQFRAME2";
constexpr int kMaxSide = 32768;
// Each frame's pixels start at a multiple of this from the start of the entry, so frames used straight from the
// mapped entry are aligned as freshly allocated ones are.
constexpr std::size_t kPixelAlignment = 16;

std::size_t padding_before_pixels(std::size_t offset)
{
    return (kPixelAlignment - offset % kPixelAlignment) % kPixelAlignment;
}

void put_u32(std::string& out, std::uint32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

void put_u64(std::string& out, std::uint64_t value)
{
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

/// Reads fields from an entry; any read past the end marks it failed instead of throwing.
class Reader
{
public:
    explicit Reader(std::string_view bytes)
        : bytes_(bytes)
    {
    }
    bool ok() const { return ok_; }
    bool at_end() const { return pos_ == bytes_.size(); }
    std::string_view take(std::size_t count)
    {
        if (!ok_ || bytes_.size() - pos_ < count) {
            ok_ = false;
            return {};
        }
        const std::string_view part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }
    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        const std::string_view part = take(4);
        if (ok_) {
            std::memcpy(&value, part.data(), 4);
        }
        return value;
    }
    std::uint64_t u64()
    {
        std::uint64_t value = 0;
        const std::string_view part = take(8);
        if (ok_) {
            std::memcpy(&value, part.data(), 8);
        }
        return value;
    }
    std::size_t position() const { return pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

std::string hex(std::uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    }
    return text;
}

// The frames are used where they lie in the entry, which stays mapped for as long as any of them lives: a start
// used to copy megabytes of pixels here, all of them paid for again in page faults.
std::optional<CachedFrameSets> parse_entry(
    std::string_view bytes, const std::string& key, const std::shared_ptr<const MappedFile>& entry)
{
    // The trailing hash covers everything before it: a torn or altered file never gets past this.
    if (bytes.size() < kMagic.size() + 8) {
        return std::nullopt;
    }
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t stored_hash = 0;
    std::memcpy(&stored_hash, bytes.data() + body.size(), 8);
    if (stored_hash != content_hash(body)) {
        return std::nullopt;
    }
    if (entry) {
        entry->release_pages(); // the check read every frame; only the frames drawn come back
    }
    Reader in(body);
    if (in.take(kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    const std::uint64_t key_size = in.u64();
    if (!in.ok() || key_size != key.size() || in.take(key.size()) != key) {
        return std::nullopt;
    }
    CachedFrameSets sets(in.u32());
    for (auto& set : sets) {
        set.resize(in.u32());
        for (auto& frame : set) {
            const std::uint32_t width = in.u32();
            const std::uint32_t height = in.u32();
            const std::uint32_t has_anchor = in.u32();
            const double anchor = std::bit_cast<double>(in.u64());
            if (!in.ok() || width > kMaxSide || height > kMaxSide || has_anchor > 1) {
                return std::nullopt;
            }
            in.take(padding_before_pixels(in.position()));
            const std::string_view pixels = in.take(std::size_t{width} * height * 4);
            if (!in.ok()) {
                return std::nullopt;
            }
            frame.image = Image::borrowing(static_cast<int>(width),
                static_cast<int>(height),
                reinterpret_cast<const std::uint8_t*>(pixels.data()),
                entry);
            if (has_anchor) {
                frame.anchor = anchor;
            }
        }
        if (!in.ok()) {
            return std::nullopt;
        }
    }
    if (!in.ok() || !in.at_end()) {
        return std::nullopt;
    }
    return sets;
}

} // namespace

std::uint64_t content_hash(std::string_view bytes)
{
    // A multiply-rotate mix, eight bytes per step, in four lanes that take turns: the steps of one lane wait for
    // each other, the lanes do not, so the processor works on four at once. Ample for telling versions apart.
    constexpr std::uint64_t k1 = 0x9e3779b97f4a7c15ULL;
    constexpr std::uint64_t k2 = 0xbf58476d1ce4e5b9ULL;
    const auto step = [](std::uint64_t h, std::uint64_t word) { return std::rotl(h ^ (word * k1), 29) * k2; };
    const auto word_at = [&bytes](std::size_t i) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        return word;
    };
    std::uint64_t lanes[4] = {0xcbf29ce484222325ULL ^ (bytes.size() * k1), k1, k2, 0x94d049bb133111ebULL};
    std::size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            lanes[lane] = step(lanes[lane], word_at(i + 8 * lane));
        }
    }
    std::uint64_t h = lanes[0];
    for (std::size_t lane = 1; lane < 4; ++lane) {
        h = step(h, lanes[lane]);
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        h = step(h, word_at(i));
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    h = step(h, tail);
    h ^= h >> 31;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 29);
}

std::optional<std::string> source_key(const std::vector<std::string>& sources, std::string_view options)
{
    std::string key(options);
    key += '\n';
    for (const auto& path : sources) {
        std::error_code ec;
        const auto modified = fs::last_write_time(path, ec);
        if (ec) {
            return std::nullopt;
        }
        // Read, not mapped: a source file may be rewritten in place while it is read, which a mapping does not survive.
        std::string bytes;
        try {
            bytes = read_file_bytes(path);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        const auto mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch());
        key += path + '\t' + std::to_string(bytes.size()) + '\t' + std::to_string(mtime_ns.count()) + '\t'
            + hex(content_hash(bytes)) + '\n';
    }
    return key;
}

FrameCache::FrameCache(std::string folder)
    : folder_(std::move(folder))
{
}

std::string FrameCache::path_of(const std::string& name) const
{
    return (fs::path(folder_) / (name + ".frames")).string();
}

std::optional<CachedFrameSets> FrameCache::load(
    const std::string& name, const std::string& key, std::shared_ptr<const MappedFile>* mapping) const
{
    if (!enabled()) {
        return std::nullopt;
    }
    try {
        std::error_code ec;
        if (!fs::is_regular_file(path_of(name), ec)) {
            return std::nullopt;
        }
        // Mapped, not read: entries are only ever replaced whole (store below), never rewritten in place.
        const auto entry = std::make_shared<const MappedFile>(path_of(name));
        std::optional<CachedFrameSets> sets = parse_entry(entry->bytes(), key, entry);
        if (sets && mapping) {
            *mapping = entry;
        }
        return sets;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void FrameCache::store(const std::string& name, const std::string& key, const CachedFrameSets& sets) const
{
    if (!enabled()) {
        return;
    }
    try {
        std::size_t size = kMagic.size() + 8 + key.size() + 4 + 8;
        for (const auto& set : sets) {
            size += 4;
            for (const auto& frame : set) {
                size += 20 + kPixelAlignment + frame.image.byte_size();
            }
        }
        std::string out;
        out.reserve(size);
        out.append(kMagic);
        put_u64(out, key.size());
        out.append(key);
        put_u32(out, static_cast<std::uint32_t>(sets.size()));
        for (const auto& set : sets) {
            put_u32(out, static_cast<std::uint32_t>(set.size()));
            for (const auto& frame : set) {
                put_u32(out, static_cast<std::uint32_t>(frame.image.width()));
                put_u32(out, static_cast<std::uint32_t>(frame.image.height()));
                put_u32(out, frame.anchor ? 1 : 0);
                put_u64(out, std::bit_cast<std::uint64_t>(frame.anchor.value_or(0.0)));
                out.append(padding_before_pixels(out.size()), '\0');
                const auto pixels = frame.image.bytes();
                out.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
            }
        }
        put_u64(out, content_hash(out));
        fs::create_directories(folder_);
        // No sync: a lost entry only costs one slower start.
        // A temporary file of its own, so two pets starting at once never write into one file.
        atomic_write(path_of(name), out, name + "." + std::to_string(current_process_id()) + ".tmp", 0, false);
    } catch (const std::exception&) {
        // A cache that cannot be written just is not there next time.
    }
}

} // namespace velquin::render
