/*
 * Captures the standard streams and compares what the console functions wrote, byte for byte. The
 * debug switch is global to the process: the tests turn it on, and the fixture turns it off again
 * after each one. The second test writes from two threads at once and then takes the captured text
 * apart line by line.
 */
#include "common/console.hpp"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace velquin
{
namespace
{

class ConsoleTest : public ::testing::Test
{
protected:
    void TearDown() override { console::set_debug(false); }
};

TEST_F(ConsoleTest, LinesAreFlushedAndBrokenBytesReplaced)
{
    console::init_utf8();
    ::testing::internal::CaptureStdout();
    console::info("[启动信息] ok");
    console::info("bad \xFF byte");
    console::debug("hidden");
    console::set_debug(true);
    console::debug("shown");
    // "hidden" is missing because debug was still off at that call; the lone byte FF, which UTF-8
    // never uses, comes out as the three bytes of U+FFFD.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[启动信息] ok\nbad \xEF\xBF\xBD byte\n[DEBUG] shown\n");

    ::testing::internal::CaptureStderr();
    console::error("出错了");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "出错了\n");
}

TEST_F(ConsoleTest, LinesFromTwoThreadsDoNotInterleave)
{
    console::set_debug(true);
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (const char c : {'a', 'b'}) {
        threads.emplace_back([c] {
            for (int i = 0; i < 300; ++i) {
                console::debug(std::string(500, c));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    for (std::size_t begin = 0; begin < out.size(); ++lines) {
        const std::size_t end = out.find('\n', begin);
        // Besides requiring a final line feed, this stops the loop: with end at npos, end + 1
        // would wrap to 0 and the scan would start over.
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(begin, end - begin);
        // A line mixing both threads' output, or two run together, equals neither of these texts.
        ASSERT_TRUE(line == "[DEBUG] " + std::string(500, 'a') || line == "[DEBUG] " + std::string(500, 'b'))
            << line.substr(0, 40);
        begin = end + 1;
    }
    EXPECT_EQ(lines, 600u);
}

} // namespace
} // namespace velquin
