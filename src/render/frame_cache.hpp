#pragma once
// Prepared character frames kept in the user's cache folder, so a later start reads small finished frames instead
// of decoding, cleaning and resampling the source pictures again. An entry is used only when its key (every source
// file's size, modification time and content hash, plus the size and preparation options) matches and its bytes
// check out whole; anything else is treated as missing and written anew.

#include "common/mapped_file.hpp"
#include "render/image.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::render
{

/// 64-bit hash of `bytes`, for telling contents apart (not for security).
std::uint64_t content_hash(std::string_view bytes);

/// Key text for `sources`: each file's path, size, modification time and content hash, in the given order, after
/// `options` (the size and whatever else shapes the prepared frames). Nullopt when a file cannot be read.
std::optional<std::string> source_key(const std::vector<std::string>& sources, std::string_view options);

/// One prepared frame and its body anchor (nullopt: none was recorded).
struct CachedFrame {
    Image image;
    std::optional<double> anchor;
};
/// Frame sets in the order the caller stored them.
using CachedFrameSets = std::vector<std::vector<CachedFrame>>;

class FrameCache
{
public:
    /// Entries live in `folder` (created on the first store); an empty folder switches caching off.
    explicit FrameCache(std::string folder);

    bool enabled() const { return !folder_.empty(); }
    /// The file of entry `name`.
    std::string path_of(const std::string& name) const;

    /// The frames stored under `name` with exactly `key`; nullopt for a missing, stale, damaged or unreadable
    /// entry. The frames use the entry's bytes in place: it stays open for as long as any of them lives. Never
    /// throws.
    /// `mapping`, when given, receives the entry's mapping, whose pages the caller may drop while the frames live.
    std::optional<CachedFrameSets> load(
        const std::string& name, const std::string& key, std::shared_ptr<const MappedFile>* mapping = nullptr) const;
    /// Replaces entry `name` in one step; failures (no folder, full disk) are ignored: the cache is only a
    /// shortcut. Never throws.
    void store(const std::string& name, const std::string& key, const CachedFrameSets& sets) const;

private:
    std::string folder_;
};

} // namespace velquin::render
