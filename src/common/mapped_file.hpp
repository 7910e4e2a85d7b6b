#pragma once
// Large files read once and thrown away (prepared frames at start-up) are mapped rather than copied: the pages come
// straight from the system's file cache, with no buffer to allocate and fault in first.

#include <cstddef>
#include <string>
#include <string_view>

namespace velquin
{

/// A whole file's bytes, read-only, for as long as the object lives. Mapped where the system allows; elsewhere
/// read into memory. Only for files that are replaced whole (renamed or swapped in), never rewritten in place: a file
/// cut short under a live mapping makes the next access to the lost pages fault.
class MappedFile
{
public:
    /// Throws std::runtime_error with the system's reason when the file cannot be opened or read.
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    /// Lets the system take back the pages read so far (a mapped file's pages come back from the file, unchanged,
    /// when read again): after a check that read every byte, only what is used later stays resident.
    void release_pages() const;

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::string copy_; // the bytes where they could not be mapped
};

} // namespace velquin
