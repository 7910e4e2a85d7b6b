// Rewrites one kind of record in a folder forever, one generation after the other, until it is killed.
// Usage: velquin_crash_writer <status|command|memory|config|linked_config|reminders> <folder> [first generation]

#include "crash_records.hpp"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    using namespace velquin::testing;
    if (argc < 3) {
        std::fprintf(stderr,
            "usage: %s <status|command|memory|config|linked_config|reminders> <folder> [first generation]\n",
            argv[0]);
        return 2;
    }
    const auto kind = record_kind_from_name(argv[1]);
    if (!kind) {
        std::fprintf(stderr, "unknown record kind: %s\n", argv[1]);
        return 2;
    }
    try {
        for (long long generation = argc > 3 ? std::stoll(argv[3]) : 1;; ++generation) {
            write_record(*kind, argv[2], generation);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write failed: %s\n", e.what());
        return 1;
    }
}
