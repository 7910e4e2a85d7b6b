#pragma once
// A complete Live2D model description and its files, made in a temporary folder: what the model check accepts and
// the test bridge loads. No real Live2D files are involved.

#include "support/temp_dir.hpp"

#include <string>

namespace velquin::testing
{

inline constexpr const char* kCompleteModel = R"({"FileReferences": {"Moc": "m.moc3", "Textures": ["t.png"],
    "Physics": "p.physics3.json", "Motions": {"Idle": [{"File": "a.motion3.json"}, {"File": "b.motion3.json"}],
    "Tap": [{"File": ""}, 7], "Bad": {"File": "x"}}}})";

/// A complete model in `folder` (relative to the temporary folder): description, moc, texture, physics, motions.
inline void write_complete_model(const TempDir& dir, const std::string& folder)
{
    dir.write(folder + "/model.model3.json", kCompleteModel);
    for (const char* file : {"m.moc3", "t.png", "p.physics3.json", "a.motion3.json", "b.motion3.json"}) {
        dir.write(folder + "/" + file, "x");
    }
}

} // namespace velquin::testing
