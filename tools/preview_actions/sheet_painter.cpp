/*
 * Paints labelled pictures in memory and encodes them as PNG bytes. The two page painters work in
 * two passes: they scan the cells for the largest picture, derive one cell size and the page size
 * from it, then draw each cell at a position computed from its index. Both draw pictures through
 * the same helper, which converts the renderer's pixels to a Qt image first. Nothing is kept
 * between calls except the constant colours and measures.
 */
#include "sheet_painter.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquin::preview
{

namespace
{

const QColor kPage(0xf6, 0xf3, 0xee);
const QColor kCard(0xff, 0xff, 0xff);
const QColor kInk(0x2b, 0x2b, 0x33);
const QColor kMuted(0x80, 0x7c, 0x78);
const QColor kLine(0xe2, 0xdc, 0xd3);
const QColor kGood(0x2e, 0x8b, 0x57);
const QColor kBad(0xc6, 0x28, 0x28);
const QColor kGuide(0x6f, 0xa8, 0xdc, 170);

constexpr int kMargin = 24;
// Text starts 12 pixels in and is 150 wide, which leaves 8 pixels before the first cell.
constexpr int kHeaderWidth = 170;
constexpr int kCellPad = 6;
constexpr int kCaptionHeight = 18;
constexpr int kRowGap = 10;

QFont ui_font(int pixel_size, bool bold = false)
{
    QFont font;
    // A CJK face first: the labels are Chinese and a Latin-only face would draw boxes.
    font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "sans-serif"});
    // Pixels rather than points, because the text boxes below have fixed pixel heights and must
    // not depend on the screen's DPI.
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Returns a null image for an empty input, which draw_stage skips. The pixels must be RGBA rows of
// exactly width * 4 bytes with no padding.
QImage to_qimage(const render::Image& image)
{
    if (image.empty()) {
        return {};
    }
    const QImage view(
        image.data(), image.width(), image.height(), qsizetype{image.width()} * 4, QImage::Format_RGBA8888);
    // The view only borrows the renderer's buffer; the deep copy lets the result outlive `image`.
    return view.copy();
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

/// Draws `image` scaled by `scale` at `origin`, with the rest guides when given.
void draw_stage(
    QPainter& painter, const render::Image& image, QPointF origin, double scale, const std::optional<StandGuide>& guide)
{
    const QImage picture = to_qimage(image);
    const QRectF target(origin, QSizeF(image.width() * scale, image.height() * scale));
    if (!picture.isNull()) {
        painter.drawImage(target, picture);
    }
    // ground_y is a row index, so the + 1 moves to that row's lower edge. With ground_y 199, scale
    // 0.5 and origin y 30, the edge is at 130 and the dashed line at 131.
    if (guide) {
        // Under the feet, so the figure itself stays unobstructed: the ground line and a tick where the legs stand.
        const double ground = origin.y() + (guide->ground_y + 1) * scale;
        const double anchor = origin.x() + guide->anchor_x * scale;
        painter.setPen(QPen(kGuide, 1.0, Qt::DashLine));
        painter.drawLine(QPointF(target.left(), ground + 1), QPointF(target.right(), ground + 1));
        painter.setPen(QPen(kGuide, 2.0));
        painter.drawLine(QPointF(anchor, ground + 1), QPointF(anchor, ground + 6));
    }
}

} // namespace

QImage paint_sheet(const Sheet& sheet)
{
    // Starting at 1 keeps the cell size positive when there are no rows or the pictures are empty.
    int stage_w = 1, stage_h = 1;
    std::size_t columns = 1;
    for (const auto& row : sheet.rows) {
        columns = std::max(columns, row.cells.size());
        for (const auto& cell : row.cells) {
            stage_w = std::max(stage_w, cell.image.width());
            stage_h = std::max(stage_h, cell.image.height());
        }
    }
    // Rounded up so that a fractional width is not cut: 201 pixels at scale 0.5 give 101, plus 12
    // of padding, 113.
    const int cell_w = static_cast<int>(std::ceil(stage_w * sheet.cell_scale)) + 2 * kCellPad;
    const int cell_h = static_cast<int>(std::ceil(stage_h * sheet.cell_scale)) + 2 * kCellPad + kCaptionHeight;
    // The minimum of 84 keeps room for the header text when pictures are tiny: the row is then 90
    // high, leaving the subtitle 48 pixels, or 12 when a badge is present.
    const int row_h = std::max(cell_h, 84) + kCellPad;
    const int title_h = 64;
    const int card_columns = std::max(1, sheet.card_columns);
    const int card_w = kHeaderWidth + static_cast<int>(columns) * cell_w + kCellPad;
    // Division rounded up: 7 rows in 3 card columns need 3 lines of cards. No rows give 0, and
    // only the title area remains.
    const int card_rows = (static_cast<int>(sheet.rows.size()) + card_columns - 1) / card_columns;
    const int width = 2 * kMargin + card_columns * card_w + (card_columns - 1) * kRowGap;
    const int height = 2 * kMargin + title_h + card_rows * (row_h + kRowGap);

    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(kPage);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    painter.setPen(kInk);
    painter.setFont(ui_font(22, true));
    painter.drawText(
        QRect(kMargin, kMargin, width - 2 * kMargin, 30), Qt::AlignLeft | Qt::AlignVCenter, q(sheet.title));
    painter.setPen(kMuted);
    painter.setFont(ui_font(13));
    painter.drawText(
        QRect(kMargin, kMargin + 32, width - 2 * kMargin, 20), Qt::AlignLeft | Qt::AlignVCenter, q(sheet.subtitle));

    for (std::size_t index = 0; index < sheet.rows.size(); ++index) {
        const SheetRow& row = sheet.rows[index];
        const int left = kMargin + static_cast<int>(index % card_columns) * (card_w + kRowGap);
        const int y = kMargin + title_h + static_cast<int>(index / card_columns) * (row_h + kRowGap);
        const QRect card(left, y, card_w, row_h);
        painter.setPen(QPen(kLine, 1.0));
        painter.setBrush(kCard);
        painter.drawRoundedRect(card, 8, 8);
        painter.setBrush(Qt::NoBrush);

        const int text_x = left + 12;
        const int text_w = kHeaderWidth - 20;
        painter.setPen(kInk);
        QFont title_font = ui_font(16, true);
        if (QFontMetrics(title_font).horizontalAdvance(q(row.title)) > text_w) {
            title_font = ui_font(13, true); // long pair names such as "curious → listen" still fit on one line
        }
        painter.setFont(title_font);
        painter.drawText(QRect(text_x, y + 10, text_w, 22), Qt::AlignLeft | Qt::AlignVCenter, q(row.title));
        painter.setPen(kMuted);
        painter.setFont(ui_font(12));
        // A badge takes the bottom 44 pixels of the header, so the subtitle has to end above it.
        const int subtitle_bottom = y + row_h - (row.badge.empty() ? 8 : 44);
        painter.drawText(QRect(text_x, y + 34, text_w, subtitle_bottom - (y + 34)),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            q(row.subtitle));
        if (!row.badge.empty()) {
            painter.setPen(row.tone == BadgeTone::bad ? kBad : (row.tone == BadgeTone::good ? kGood : kInk));
            painter.setFont(ui_font(12, true));
            painter.drawText(QRect(text_x, y + row_h - 44, text_w, 36),
                Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                q(row.badge));
        }

        // Cell positions depend only on the shared cell width, so frames with the same number line
        // up across cards stacked in one column. Rows with fewer cells leave the right side of
        // their card blank.
        int x = left + kHeaderWidth;
        for (const auto& cell : row.cells) {
            const double scale = sheet.cell_scale;
            const QPointF origin(x + kCellPad, y + kCellPad);
            draw_stage(painter, cell.image, origin, scale, sheet.guide);
            painter.setPen(kMuted);
            painter.setFont(ui_font(11));
            // The caption sits at the foot of the cell. For a scaled height of 100, cell_h is 130:
            // the picture ends at y + 106 and the caption spans y + 118 to y + 136. The metrics
            // are those of the painter's current font, so the font must be set before the text is
            // shortened.
            painter.drawText(QRect(x, y + cell_h - kCaptionHeight + kCellPad, cell_w, kCaptionHeight),
                Qt::AlignHCenter | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(q(cell.caption), Qt::ElideRight, cell_w - 4));
            x += cell_w;
        }
    }
    painter.end();
    return page;
}

// The frame size also follows the largest picture among the cells, so frames of one animation need
// the same largest width and height too. Cells fill left to right, then down.
QImage paint_grid_frame(const std::string& title, const std::vector<GridCell>& cells, int columns, double scale)
{
    int stage_w = 1, stage_h = 1;
    for (const auto& cell : cells) {
        stage_w = std::max(stage_w, cell.image.width());
        stage_h = std::max(stage_h, cell.image.height());
    }
    columns = std::max(1, columns);
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    // At least 96 wide to give the labels room under narrow pictures: 120 pixels at scale 0.5
    // would give only 68.
    const int cell_w = std::max(96, static_cast<int>(std::ceil(stage_w * scale)) + 8);
    // The extra 34 pixels hold the two label lines: 16 for the title, a gap of 2, 14 for the
    // caption and 4 below.
    const int cell_h = static_cast<int>(std::ceil(stage_h * scale)) + 34;
    const int margin = 12;
    const int title_h = 30;
    QImage page(2 * margin + columns * cell_w, 2 * margin + title_h + rows * cell_h, QImage::Format_RGB32);
    page.fill(kPage);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(kInk);
    painter.setFont(ui_font(16, true));
    painter.drawText(QRect(margin, margin, page.width() - 2 * margin, 22), Qt::AlignLeft | Qt::AlignVCenter, q(title));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int x = margin + static_cast<int>(i % columns) * cell_w;
        const int y = margin + title_h + static_cast<int>(i / columns) * cell_h;
        const double image_w = cells[i].image.width() * scale;
        // Centred by the picture's own width, so a narrower one stays in the middle of its column;
        // the tops are aligned.
        draw_stage(painter, cells[i].image, QPointF(x + (cell_w - image_w) / 2, y), scale, std::nullopt);
        painter.setPen(cells[i].warning ? kBad : kInk);
        painter.setFont(ui_font(12, true));
        painter.drawText(QRect(x, y + cell_h - 34, cell_w, 16), Qt::AlignHCenter | Qt::AlignVCenter, q(cells[i].title));
        painter.setPen(kMuted);
        painter.setFont(ui_font(11));
        painter.drawText(
            QRect(x, y + cell_h - 18, cell_w, 14), Qt::AlignHCenter | Qt::AlignVCenter, q(cells[i].caption));
    }
    painter.end();
    return page;
}

// Encodes into a byte array through an in-memory device. A null image is rejected before saving,
// and a failed save raises the same error, so a caller never receives partial bytes.
std::string png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        throw std::runtime_error("无法生成 PNG 图片");
    }
    return bytes.toStdString();
}

} // namespace velquin::preview
