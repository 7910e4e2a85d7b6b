/*
 * Writes files to a temporary folder, opens them as mapped views and compares the bytes. It fixes
 * the rule that a view keeps its content after the path has been given to another file, and that
 * failures name the path.
 */
#include "common/mapped_file.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace velquin
{
namespace
{

using testing::TempDir;

TEST(MappedFile, GivesTheWholeFileAndOutlivesItsReplacement)
{
    TempDir dir;
    // Three blocks of 4096 bytes plus 17 make the file end inside a page, so a size rounded to
    // whole pages would show up.
    std::string bytes(3 * 4096 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats every 251 bytes, out of step with 4096: byte 0 is 0 and byte 4096 is
        // 189, so swapped pages would be noticed.
        bytes[i] = static_cast<char>(i * 131 % 251);
    }
    const std::string path = dir.write("entry.frames", bytes);
    const MappedFile mapped(path);
    EXPECT_EQ(mapped.bytes(), bytes);

    // Entries are replaced by a rename; the open view keeps the bytes it was made from.
    const std::string replacement = dir.write("entry.tmp", "new");
    std::filesystem::rename(replacement, path);
    EXPECT_EQ(mapped.bytes(), bytes);
    EXPECT_EQ(MappedFile(path).bytes(), "new");

    EXPECT_EQ(MappedFile(dir.write("empty", "")).bytes(), "");
}

TEST(MappedFile, WhatCannotBeReadIsAnErrorNamingThePath)
{
    TempDir dir;
    // A folder is included because Linux lets it be opened for reading, so a successful open alone
    // does not prove there are bytes to read.
    for (const std::string& path : {dir.child("missing.frames"), dir.path().string()}) {
        SCOPED_TRACE(path);
        try {
            const MappedFile mapped(path);
            ADD_FAILURE() << "read " << mapped.bytes().size() << " bytes";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace velquin
