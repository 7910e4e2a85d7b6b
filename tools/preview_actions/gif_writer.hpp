#pragma once
// Animated GIF files from opaque frames: one shared 256-colour palette, and after the first frame only the
// rectangle that changed is stored, which keeps a grid of small moving figures small on disk.

#include <QImage>
#include <string>
#include <vector>

namespace velquin::preview
{

/// The bytes of a looping GIF of `frames` (all the same size) with `delay_centiseconds` per frame. Throws
/// std::runtime_error when the frames are empty or differ in size, or the encoder fails.
std::string encode_animated_gif(const std::vector<QImage>& frames, int delay_centiseconds);

} // namespace velquin::preview
