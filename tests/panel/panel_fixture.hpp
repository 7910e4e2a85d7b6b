#pragma once
// A panel over a temporary program folder (also the state folder of a development run on Linux) with a fixed
// environment, so every test reads and writes only its own files.

#include "panel/panel_config.hpp"
#include "panel/panel_paths.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace velquin::testing
{

struct PanelFixture {
    explicit PanelFixture(OsKind os = OsKind::Other, bool packaged = false, std::map<std::string, std::string> env = {})
        : paths(make_platform(os, packaged, std::move(env)))
        , config(paths)
    {
    }

    Platform make_platform(OsKind os, bool packaged, std::map<std::string, std::string> env)
    {
        Platform platform;
        platform.os = os;
        platform.packaged = packaged;
        platform.home = home.str();
        platform.program_folder = program.str();
        platform.executable_path = program.child("velquin");
        platform.getenv = Platform::env_from(std::move(env));
        return platform;
    }

    /// Writes pet_config.ini with these lines after the header.
    void write_config(const std::string& body) const { write_file(paths.CONFIG_PATH(), "[DEFAULT]\n" + body); }

    static void write_file(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    TempDir home;
    TempDir program;
    panel::PanelPaths paths;
    panel::PanelConfig config;
};

} // namespace velquin::testing
