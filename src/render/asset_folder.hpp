#pragma once
// Where a renderer finds its artwork: the folder given on the command line (a leading "~" is the home folder,
// expanded once by the renderer facade), or its default folder below the program folder.

#include "render/pet_renderer.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace velquin::render
{

/// `given` made absolute and normalised; nullopt when it is absent or empty (the caller then uses its default).
std::optional<std::filesystem::path> given_asset_folder(const std::optional<std::string>& given);

/// The folders with a leading "~" expanded to `folders.home` (the program's one rule, `expand_user`).
RendererFolders expand_folders(const RendererFolders& folders);

/// True for an existing regular file; never throws.
bool file_exists(const std::filesystem::path& path);

/// True when `folder` holds at least one regular `.png` file directly; never throws.
bool holds_png(const std::filesystem::path& folder);

/// Python's `a % b` for positive b: the result has the sign of b.
double floor_mod(double a, double b);

} // namespace velquin::render
