// The pet program: start-up wiring only; every decision lives in the libraries.

#include "common/console.hpp"
#include "common/platform.hpp"
#include "pet/startup.hpp"

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    velquin::console::init_utf8();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string prog = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "launch_pet";

    velquin::StartupHooks hooks;
    hooks.image_library_usable = [] { return true; };
    return velquin::run_launch_pet(args, velquin::Platform::detect(), hooks, prog);
}
