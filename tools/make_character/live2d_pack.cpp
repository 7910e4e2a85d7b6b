#include "character_packs.hpp"
#include "character_painter.hpp"

#include <QByteArray>
#include <QImage>

namespace velquin::art
{

/// The texture is the neutral figure; nothing of ours reads it.
static const DrawingFrame texture_frame{480, 660, 240.0, 616.0, 0.5};

std::vector<PackFile> build_live2d_pack()
{
    std::vector<PackFile> files;
    // Copies the literal up to its terminating zero, so this helper suits text but not binary
    // content.
    const auto text = [&](const char* name, const char* content) { files.push_back({name, QByteArray(content)}); };
    // The paths under FileReferences must match the names pushed below; renaming one side alone
    // leaves the model pointing at nothing.
    text("velquin.model3.json",
        "{\n"
        "  \"Version\": 3,\n"
        "  \"FileReferences\": {\n"
        "    \"Moc\": \"velquin.moc3\",\n"
        "    \"Textures\": [\"velquin.1024/texture_00.png\"],\n"
        "    \"Physics\": \"velquin.physics3.json\",\n"
        "    \"Motions\": {\n"
        "      \"Idle\": [{\"File\": \"motions/idle.motion3.json\"}],\n"
        "      \"TapBody\": [{\"File\": \"motions/wave.motion3.json\"}]\n"
        "    }\n"
        "  }\n"
        "}\n");
    text("velquin.moc3", "velquin placeholder moc: no runtime can load this file\n");
    text(
        "velquin.physics3.json", "{\"Version\": 3, \"Meta\": {\"PhysicsSettingCount\": 0}, \"PhysicsSettings\": []}\n");
    // Both motions carry empty curve lists, so they give a duration and a loop flag but move
    // nothing.
    text("motions/idle.motion3.json",
        "{\"Version\": 3, \"Meta\": {\"Duration\": 3.0, \"Loop\": true}, \"Curves\": []}\n");
    text("motions/wave.motion3.json",
        "{\"Version\": 3, \"Meta\": {\"Duration\": 1.5, \"Loop\": false}, \"Curves\": []}\n");
    files.push_back({"velquin.1024/texture_00.png", encode_png(paint_character(CharacterPose{}, texture_frame))});
    return files;
}

} // namespace velquin::art
