#include "character_packs.hpp"
#include "character_painter.hpp"
#include "tavi_pack.hpp"

#include <QByteArray>
#include <QImage>
#include <stdexcept>
#include <string>

namespace velquin::art
{
namespace
{

/// Frames are smaller than the pose pack's: a frame run is decoded whole, one picture per frame.
const DrawingFrame sequence_frame{480, 660, 240.0, 616.0, 0.5};

struct Run {
    const char* action;
    const char* pose; ///< pose of the reference pack the frames are taken from
    std::vector<int> frames; ///< indices into that pose's frames
    std::vector<double> seconds; ///< per-frame durations of the timed pack
};

/// Played in this order; the sequence renderer falls back to the first action for names it cannot place.
const std::vector<Run>& runs()
{
    static const std::vector<Run> table = {
        {"idle", "breathe", {0, 3}, {1.1, 0.9}},
        {"look", "look", {0}, {1.0}},
        {"blink", "blink_seq", {0, 1, 2}, {0.06, 0.05, 0.12}},
        {"wave", "wave", {0, 2, 3, 5}, {0.12, 0.1, 0.1, 0.2}},
        {"walk", "walk", {0, 2, 4, 6}, {0.13, 0.13, 0.13, 0.13}},
        {"typing", "talk", {0, 1, 2, 3}, {0.09, 0.07, 0.07, 0.12}},
        {"sleep", "sleep", {0, 3}, {1.4, 1.4}},
        {"stretch", "stretch", {0, 2}, {0.5, 0.5}},
    };
    return table;
}

const PoseFrames& pose_named(const std::vector<PoseFrames>& poses, const std::string& name)
{
    for (const PoseFrames& pose : poses)
        if (pose.name == name)
            return pose;
    throw std::logic_error("no pose " + name);
}

/// The frames of every run as (file name without the prefix, PNG bytes).
std::vector<std::pair<std::string, QByteArray>> frame_files()
{
    const std::vector<PoseFrames> poses = tavi_poses();
    std::vector<std::pair<std::string, QByteArray>> files;
    for (const Run& run : runs()) {
        const PoseFrames& pose = pose_named(poses, run.pose);
        for (std::size_t i = 0; i < run.frames.size(); ++i)
            files.emplace_back(std::string(run.action) + "_" + std::to_string(i + 1) + ".png",
                encode_png(paint_character(pose.frames.at(static_cast<std::size_t>(run.frames[i])), sequence_frame)));
    }
    return files;
}

} // namespace

std::vector<PackFile> build_source_pack()
{
    std::vector<PackFile> files;
    for (auto& [name, bytes] : frame_files())
        files.push_back({"girlfriend_q_" + name, bytes});
    return files;
}

std::vector<PackFile> build_source_timed_pack()
{
    std::vector<PackFile> files;
    for (auto& [name, bytes] : frame_files())
        files.push_back({name, bytes});
    // Written by hand so the actions keep this order (the renderer's last resort is the first one).
    std::string json = "{\n  \"actions\": {";
    bool first_action = true;
    for (const Run& run : runs()) {
        json += first_action ? "\n" : ",\n";
        first_action = false;
        json += "    \"" + std::string(run.action) + "\": [";
        for (std::size_t i = 0; i < run.frames.size(); ++i) {
            json += i ? ", " : "";
            json += "{\"file\": \"" + std::string(run.action) + "_" + std::to_string(i + 1)
                + ".png\", \"duration\": " + QByteArray::number(run.seconds.at(i)).toStdString() + "}";
        }
        json += "]";
    }
    json += "\n  }\n}\n";
    files.push_back({"animation.json", QByteArray::fromStdString(json)});
    return files;
}

} // namespace velquin::art
