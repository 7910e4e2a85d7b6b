// make_character: draws an artwork pack of the built-in character into a folder.
//   make_character --pack NAME --out DIR   (tavi, model_gf, source, source_timed, live2d, icon)

#include "pack.hpp"

#include <exception>
#include <iostream>
#include <string>

namespace
{

// Serves both the help request (stdout, code 0) and bad input (stderr, code 2). Names come from
// the builder map, so a newly registered pack is listed here by itself, in sorted order.
int usage(std::ostream& out, int code)
{
    out << "usage: make_character --pack NAME --out DIR\npacks:";
    for (const auto& [name, builder] : velquin::art::pack_builders())
        out << ' ' << name;
    out << '\n';
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    std::string pack;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return usage(std::cout, 0);
        // A trailing option without a value fails the bounds test and is reported as unexpected.
        // When an option is repeated, the last value wins.
        if ((arg == "--pack" || arg == "--out") && i + 1 < argc) {
            (arg == "--pack" ? pack : out) = argv[++i];
            continue;
        }
        std::cerr << "make_character: unexpected argument: " << arg << '\n';
        return usage(std::cerr, 2);
    }
    if (pack.empty() || out.empty())
        return usage(std::cerr, 2);
    const auto& builders = velquin::art::pack_builders();
    const auto found = builders.find(pack);
    if (found == builders.end()) {
        std::cerr << "make_character: unknown pack: " << pack << '\n';
        return usage(std::cerr, 2);
    }
    // The builder finishes the whole pack before writing starts, so a drawing error leaves no
    // files; a write error can leave the earlier ones.
    try {
        velquin::art::write_pack(found->second(), out);
    } catch (const std::exception& error) {
        std::cerr << "make_character: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
