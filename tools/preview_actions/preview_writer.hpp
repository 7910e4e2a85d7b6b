#pragma once
// Renders every preview of one character and writes the files into the preview folder.

#include "render/pet_renderer.hpp"
#include "stability_check.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velquin::preview
{

/// File names the control panel opens.
inline constexpr const char* ACTION_SHEET_FILE = "动作预览.png";
inline constexpr const char* ACTION_GIF_FILE = "动作动图.gif";
inline constexpr const char* SEQUENCE_SHEET_FILE = "组合动作预览.png";
inline constexpr const char* CHAT_SHEET_FILE = "聊天动作预览.png";
inline constexpr const char* TRANSITION_SHEET_FILE = "动作切换预览.png";
inline constexpr const char* CHECK_FILE = "动作体检.json";

struct PreviewSettings {
    int size = 0;
    std::string renderer_name;
    bool check = false;
};

struct PreviewOutput {
    std::string action_sheet;
    std::string action_gif;
    std::string sequence_sheet;
    std::string chat_sheet;
    std::string transition_sheet;
    std::optional<std::string> check_file; ///< written only with the check
    std::vector<ActionStability> stability; ///< one per playable action; empty without the check
};

/// Renders and writes every file (each replaced in one step, so a viewer never opens half a file) into `folder`,
/// which must exist. Throws std::runtime_error naming the file that could not be written.
PreviewOutput write_previews(render::PetRenderer& renderer, const PreviewSettings& settings, const std::string& folder);

} // namespace velquin::preview
