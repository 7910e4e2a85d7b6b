#pragma once
// Drawing of the preview pictures: labelled contact sheets (one row per motion, frames left to right) and the
// labelled grid frames of the animated image. Needs a QGuiApplication for the fonts.

#include "render/image.hpp"

#include <QImage>
#include <optional>
#include <string>
#include <vector>

namespace velquin::preview
{

struct SheetCell {
    render::Image image;
    std::string caption;
};

enum class BadgeTone { note, good, bad };

struct SheetRow {
    std::string title;
    std::string subtitle;
    std::string badge; ///< a short note or verdict at the foot of the row header; empty for none
    BadgeTone tone = BadgeTone::note;
    std::vector<SheetCell> cells;
};

/// Where the character stands when at rest, in stage pixels: drawn as faint guides in every cell so that a
/// drifting foot is seen at a glance.
struct StandGuide {
    int ground_y = 0;
    double anchor_x = 0.0;
};

struct Sheet {
    std::string title;
    std::string subtitle;
    std::vector<SheetRow> rows;
    std::optional<StandGuide> guide;
    double cell_scale = 1.0; ///< stage pixels to sheet pixels
    int card_columns = 1; ///< rows laid out side by side, filled left to right, for sheets of many short rows
};

QImage paint_sheet(const Sheet& sheet);

struct GridCell {
    render::Image image;
    std::string title;
    std::string caption;
    bool warning = false;
};

/// One frame of the animated image: cells in `columns` columns under a title line. Every frame of one animation
/// must be painted with the same cell count, columns and scale so that the frames have the same size.
QImage paint_grid_frame(const std::string& title, const std::vector<GridCell>& cells, int columns, double scale);

/// The PNG file bytes of `image`. Throws std::runtime_error when encoding fails.
std::string png_bytes(const QImage& image);

} // namespace velquin::preview
