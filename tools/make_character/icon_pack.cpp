#include "icon_pack.hpp"

#include "character_painter.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <string>

namespace velquin::art
{

namespace
{

/// The master picture at 512 px: a pale badge with the character's bust, smiling, cropped just under the scarf.
QImage master_icon()
{
    CharacterPose pose;
    pose.blush = 0.7;
    const QImage figure = paint_character(pose);
    // The head and shoulders: a square about two thirds of the figure's width, from just above the hair.
    QRect drawn;
    for (int y = 0; y < figure.height(); ++y) {
        for (int x = 0; x < figure.width(); ++x) {
            if (qAlpha(figure.pixel(x, y)) > 0) {
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    const int side = drawn.width() * 62 / 100;
    const int left = drawn.center().x() - side / 2;
    const int top = drawn.top() - side / 7;
    const QImage bust = figure.copy(left, top, side, side);

    QImage icon(512, 512, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(256, 220), 300);
    glow.setColorAt(0.0, QColor(0xff, 0xf6, 0xe9));
    glow.setColorAt(1.0, QColor(0xe9, 0xdc, 0xf7));
    painter.setPen(QPen(QColor(0x7a, 0x62, 0x9c), 10));
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(14, 14, 484, 484));
    QPainterPath clip;
    clip.addEllipse(QRectF(19, 19, 474, 474));
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(16, 36, 480, 480), bust);
    painter.end();
    return icon;
}

} // namespace

std::vector<PackFile> build_icon_pack()
{
    const QImage master = master_icon();
    std::vector<PackFile> files;
    for (const int size : {32, 48, 64, 128, 256}) {
        const QImage scaled = master.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        files.push_back({std::to_string(size) + "/velquin.png", encode_png(scaled)});
    }
    return files;
}

} // namespace velquin::art
