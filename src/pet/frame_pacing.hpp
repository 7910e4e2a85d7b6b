#pragma once
// How the frame loop sleeps: ticks fall on a grid of whole frames, and while nothing can change the loop skips
// the frames in between instead of drawing the same picture again.

namespace velquin
{

/// Whole frames of `frame_ms` from `anchor` to the first frame moment at or after `deadline`, at least one. A loop
/// that sleeps this long sees every change at the same frame moment as one that ticks every frame. A hair of
/// tolerance lets rounding noise wake it a frame early, which is harmless (nothing is due yet), never late.
long long frames_until(double anchor, double deadline, int frame_ms);

} // namespace velquin
