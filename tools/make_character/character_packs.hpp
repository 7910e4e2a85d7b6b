#pragma once
// The packs beside the default `tavi` one: the same character as separately drawn layers, as numbered frame runs,
// and as a Live2D model folder whose files only need to exist for the model check.

#include "pack.hpp"

#include <vector>

namespace velquin::art
{

/// Every layer file of the layered model renderer on one common canvas, plus the two whole-figure pictures that
/// its fallback mode uses.
std::vector<PackFile> build_model_gf_pack();

/// Frame runs named girlfriend_q_<action>_<n>.png, timed by the renderer at six frames per second.
std::vector<PackFile> build_source_pack();

/// The same frames with an animation.json that gives every frame its own duration.
std::vector<PackFile> build_source_timed_pack();

/// A complete model folder for the Live2D check: a description, a moc file, a texture, physics and motions.
/// The moc and motion files are placeholders of our own making; only a runtime bridge would read them.
std::vector<PackFile> build_live2d_pack();

} // namespace velquin::art
