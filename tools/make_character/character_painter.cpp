#include "character_painter.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>
#include <cmath>
#include <numbers>
#include <utility>

namespace velquin::art
{
namespace
{

// Figure coordinates: x = 0 on the body axis, y = 0 at the tip of the hair curl, the soles at `figure_height`.
namespace geo
{
constexpr double neck_y = 112.0;
constexpr double hip_y = 322.0;
constexpr double shoulder_x = 38.0;
constexpr double shoulder_y = 136.0;
constexpr double upper_arm = 62.0;
constexpr double forearm = 56.0;
constexpr double arm_width = 26.0;
constexpr double hand_radius = 13.5;
constexpr double hip_x = 21.0;
constexpr double ankle_y = 462.0;
constexpr double leg_width = 29.0;
constexpr double sole_y = figure_height - 4.0; // the outline adds the last pixels below the sole
constexpr double wing_reach = 154.0; // outermost wing fill; the outline brings the span to about 320

// The puppet renderer paints eyelids and a mouth at fixed fractions of the idle picture's box (eyes at 45.5 % and
// 57.5 % of its width, 11.4 % of its height; mouth at 15.8 % of its height). The idle box spans the wings, so the
// face is placed from the wing span to put those overlays on our eyes and mouth.
// The idle picture's box in figure coordinates (measured from the drawing, outline included).
constexpr double idle_left = -159.0;
constexpr double idle_width = 318.0;
constexpr double idle_top = -6.0;
constexpr double idle_height = figure_height + 1.0 - idle_top;
constexpr double eye_left_x = idle_left + 0.455 * idle_width;
constexpr double eye_right_x = idle_left + 0.575 * idle_width;
constexpr double face_x = 0.5 * (eye_left_x + eye_right_x);
constexpr double eye_y = idle_top + 0.114 * idle_height - neck_y; // head coordinates: origin at the neck
constexpr double mouth_y = idle_top + 0.158 * idle_height - neck_y;
constexpr double mouth_x = 0.5 * (face_x + (idle_left + 0.49 * idle_width));
constexpr double eye_rx = 9.5;
constexpr double eye_ry = 9.5;
} // namespace geo

namespace ink
{
// The outline stays above the luminance at which the loaders clear dark half-transparent edge pixels, so its
// anti-aliasing survives their clean-up.
const QColor outline(102, 66, 88);
const QColor skin(252, 222, 208); // same tone the puppet renderer paints its eyelids with
const QColor skin_shade(240, 198, 186);
const QColor blush(246, 150, 156);
const QColor hair(184, 168, 238);
const QColor hair_shade(156, 140, 218);
const QColor hair_light(216, 206, 252);
const QColor tunic(166, 224, 204);
const QColor tunic_shade(136, 202, 182);
const QColor scarf(246, 144, 134);
const QColor scarf_shade(224, 118, 112);
const QColor wing(214, 236, 252);
const QColor wing_vein(168, 204, 238);
const QColor boot(236, 134, 126);
const QColor tights(228, 218, 244);
const QColor eye(74, 48, 78);
const QColor eye_glint(255, 255, 255);
const QColor mouth(132, 56, 66);
const QColor tongue(242, 132, 142);
const QColor clip(255, 212, 112);
const QColor bubble(200, 232, 255);
} // namespace ink

constexpr double line_width = 4.0;
constexpr double pi = std::numbers::pi;

double rad(double degrees)
{
    return degrees * pi / 180.0;
}

QPen outline_pen(double width = line_width)
{
    return QPen(ink::outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

/// Fills a shape and draws its inner outline.
void part(QPainter& p, const QPainterPath& path, const QColor& fill, double width = line_width)
{
    p.setPen(outline_pen(width));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath ellipse(QPointF centre, double rx, double ry)
{
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

/// A round-capped band along a polyline, as a closed outline that can be filled and stroked.
QPainterPath limb(const QList<QPointF>& points, double width)
{
    QPainterPath centre_line(points.front());
    for (qsizetype i = 1; i < points.size(); ++i)
        centre_line.lineTo(points[i]);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(centre_line).simplified();
}

QPointF along(QPointF from, double length, double angle_from_down, double side)
{
    return from + QPointF(side * length * std::sin(rad(angle_from_down)), length * std::cos(rad(angle_from_down)));
}

// ---- wings -------------------------------------------------------------------------------------------------------

QPainterPath petal(QPointF root, QPointF tip, double bulge)
{
    const QPointF axis = tip - root;
    const QPointF normal(-axis.y(), axis.x());
    const double len = std::hypot(normal.x(), normal.y());
    const QPointF n = normal / len * bulge;
    QPainterPath path(root);
    path.cubicTo(root + axis * 0.25 + n, tip - axis * 0.15 + n * 0.9, tip);
    path.cubicTo(tip - axis * 0.15 - n * 0.7, root + axis * 0.3 - n * 0.8, root);
    path.closeSubpath();
    return path;
}

void draw_wing(QPainter& p, const CharacterPose& pose, double side)
{
    p.save();
    const QPointF root(side * 12.0, 178.0);
    p.translate(root);
    p.rotate(-side * pose.wing_lift);
    const double reach = geo::wing_reach - 12.0;
    const QPointF upper_tip(side * reach, -50.0);
    const QPointF lower_tip(side * (reach - 34.0), 52.0);
    // Bulge sign keeps both lobes rounded away from each other on either side.
    part(p, petal({0, 6}, lower_tip, side * -22.0), ink::wing);
    part(p, petal({0, 0}, upper_tip, side * 36.0), ink::wing);
    p.setPen(QPen(ink::wing_vein, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath vein({side * 16.0, -4.0});
    vein.quadTo(QPointF(side * reach * 0.5, -34.0), upper_tip * 0.82);
    p.drawPath(vein);
    QPainterPath vein2({side * 14.0, 10.0});
    vein2.quadTo(QPointF(side * reach * 0.45, 38.0), lower_tip * 0.78);
    p.drawPath(vein2);
    p.restore();
}

// ---- legs --------------------------------------------------------------------------------------------------------

void draw_leg(QPainter& p, const QTransform& body, double side, const LegPose& leg)
{
    const QPointF hip = body.map(QPointF(side * geo::hip_x, geo::hip_y));
    const QPointF ankle(side * (geo::hip_x + 3.0 + leg.spread), geo::ankle_y - leg.lift);
    // The knee bends outward when the foot rises, as a front view of a step.
    // Seen from the front a raised knee comes toward the viewer, so the leg only shortens. Keeping the legs' outer
    // edges in place also keeps the loaders' leg-centre anchor steady from frame to frame.
    const QPointF knee = (hip + ankle) * 0.5;
    part(p, limb({hip, knee, ankle}, geo::leg_width), ink::tights);

    QPainterPath boot;
    const double sole = geo::sole_y - leg.lift;
    const double toe = ankle.x() + side * 5.0;
    boot.moveTo(ankle.x() - 17.0, ankle.y() - 8.0);
    boot.lineTo(ankle.x() + 17.0, ankle.y() - 8.0);
    boot.cubicTo(ankle.x() + 19.0, sole - 22.0, toe + 25.0, sole - 18.0, toe + 24.0, sole - 5.0);
    boot.quadTo(toe + 23.0, sole, toe + 12.0, sole);
    boot.lineTo(toe - 12.0, sole);
    boot.quadTo(toe - 23.0, sole, toe - 24.0, sole - 5.0);
    boot.cubicTo(toe - 25.0, sole - 18.0, ankle.x() - 19.0, sole - 22.0, ankle.x() - 17.0, ankle.y() - 8.0);
    boot.closeSubpath();
    part(p, boot, ink::boot);
    // A shine on the toe.
    p.setPen(QPen(ink::tights, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(toe - side * 12.0, sole - 14.0), QPointF(toe - side * 5.0, sole - 16.0));
    // Cuff.
    QPainterPath cuff;
    cuff.addRoundedRect(QRectF(ankle.x() - 20.0, ankle.y() - 16.0, 40.0, 13.0), 6.5, 6.5);
    part(p, cuff, ink::scarf_shade);
}

// ---- torso and arms ----------------------------------------------------------------------------------------------

QPainterPath tunic_path()
{
    // The hem stays above the leg band (68 % of the height and below) that the loaders centre frames on, so only the
    // legs decide that centre.
    constexpr double hem = 322.0;
    constexpr double half = 76.0;
    QPainterPath path(QPointF(-26.0, geo::neck_y - 2.0));
    path.lineTo(26.0, geo::neck_y - 2.0);
    path.cubicTo(44.0, 118.0, 50.0, 130.0, 50.0, 150.0);
    path.cubicTo(56.0, 220.0, 70.0, 280.0, half, hem);
    constexpr int scallops = 5;
    for (int i = 0; i < scallops; ++i) {
        const double x0 = half - 2.0 * half * i / scallops;
        const double x1 = half - 2.0 * half * (i + 1) / scallops;
        path.quadTo(QPointF((x0 + x1) * 0.5, hem + 14.0), QPointF(x1, hem));
    }
    path.cubicTo(-70.0, 280.0, -56.0, 220.0, -50.0, 150.0);
    path.cubicTo(-50.0, 130.0, -44.0, 118.0, -26.0, geo::neck_y - 2.0);
    path.closeSubpath();
    return path;
}

void draw_torso(QPainter& p)
{
    part(p, tunic_path(), ink::tunic);
    // A soft fold line and two buttons.
    p.setPen(QPen(ink::tunic_shade, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath fold({-34.0, 246.0});
    fold.quadTo(QPointF(-40.0, 290.0), QPointF(-44.0, 318.0));
    p.drawPath(fold);
    QPainterPath fold2({34.0, 246.0});
    fold2.quadTo(QPointF(40.0, 290.0), QPointF(44.0, 318.0));
    p.drawPath(fold2);
    part(p, ellipse({0.0, 186.0}, 6.0, 6.0), ink::scarf, 3.0);
    part(p, ellipse({0.0, 214.0}, 6.0, 6.0), ink::scarf, 3.0);
    // A pocket.
    QPainterPath pocket;
    pocket.addRoundedRect(QRectF(-30.0, 244.0, 60.0, 34.0), 12.0, 12.0);
    part(p, pocket, ink::tunic_shade, 3.5);
}

void draw_scarf(QPainter& p)
{
    QPainterPath tail;
    tail.moveTo(14.0, 120.0);
    tail.cubicTo(30.0, 140.0, 30.0, 156.0, 36.0, 172.0);
    tail.lineTo(20.0, 176.0);
    tail.cubicTo(16.0, 160.0, 8.0, 142.0, 2.0, 126.0);
    tail.closeSubpath();
    part(p, tail, ink::scarf_shade);
    QPainterPath band;
    band.addRoundedRect(QRectF(-40.0, geo::neck_y - 10.0, 80.0, 26.0), 13.0, 13.0);
    part(p, band, ink::scarf);
}

void draw_arm(QPainter& p, const CharacterPose& pose, double side, const ArmPose& arm, bool sleeve, bool hand_too)
{
    const QPointF shoulder(side * geo::shoulder_x, geo::shoulder_y);
    const QPointF elbow = along(shoulder, geo::upper_arm * pose.arm_reach, arm.shoulder, side);
    const QPointF hand = along(elbow, geo::forearm * pose.arm_reach, arm.shoulder + arm.elbow, side);
    // The sleeve ends at the wrist with a cuff; the hand sits over it.
    const QPointF wrist = hand + (elbow - hand) * (geo::hand_radius * 0.9 / (geo::forearm * pose.arm_reach));
    if (sleeve) {
        part(p, limb({shoulder, elbow, wrist}, geo::arm_width), ink::tunic);
        part(p, limb({wrist + (elbow - wrist) * 0.12, wrist}, geo::arm_width + 2.0), ink::tunic_shade, 3.5);
    }
    if (hand_too)
        part(p, ellipse(hand, geo::hand_radius, geo::hand_radius), ink::skin);
}

// ---- head --------------------------------------------------------------------------------------------------------

QPainterPath hair_back_path()
{
    QPainterPath path;
    path.addEllipse(QPointF(0.0, -50.0), 80.0, 58.0);
    // Side locks falling past the cheeks and curling out at the ends.
    for (double side : {-1.0, 1.0}) {
        QPainterPath lock(QPointF(side * 58.0, -74.0));
        lock.cubicTo(side * 90.0, -44.0, side * 86.0, 0.0, side * 84.0, 26.0);
        lock.quadTo(side * 72.0, 18.0, side * 62.0, 30.0);
        lock.cubicTo(side * 58.0, 0.0, side * 50.0, -30.0, side * 44.0, -50.0);
        lock.closeSubpath();
        path = path.united(lock);
    }
    return path;
}

QPainterPath face_path()
{
    // Widest at the cheeks, with a soft round chin.
    QPainterPath face(QPointF(0.0, -100.0));
    face.cubicTo(42.0, -100.0, 64.0, -72.0, 64.0, -44.0);
    face.cubicTo(64.0, -14.0, 34.0, -2.0, 0.0, -2.0);
    face.cubicTo(-34.0, -2.0, -64.0, -14.0, -64.0, -44.0);
    face.cubicTo(-64.0, -72.0, -42.0, -100.0, 0.0, -100.0);
    face.closeSubpath();
    return face;
}

QPainterPath fringe_path(double shift)
{
    // Follows the top of the head, then comes down over the forehead in rounded points.
    QPainterPath path(QPointF(-76.0, -36.0));
    path.cubicTo(-84.0, -100.0, -34.0, -110.0, shift * 0.3, -109.0);
    path.cubicTo(38.0, -110.0, 84.0, -98.0, 76.0, -36.0);
    const double xs[] = {76.0, 58.0, 34.0, 10.0, -14.0, -38.0, -60.0, -76.0};
    const double tips[] = {-44.0, -64.0, -74.0, -72.0, -74.0, -64.0, -46.0};
    for (int i = 0; i < 7; ++i) {
        const double x0 = xs[i] + (i == 0 ? 0.0 : shift);
        const double x1 = xs[i + 1] + (i == 6 ? 0.0 : shift);
        const double mid = (x0 + x1) * 0.5;
        const double end_y = i == 6 ? -36.0 : tips[i] - 12.0;
        path.quadTo(QPointF(mid + (x0 - x1) * 0.05, tips[i] + 8.0), QPointF(x1, end_y));
    }
    path.closeSubpath();
    return path;
}

QPainterPath tuft_path(double sway)
{
    // A springy curl on the crown, leaning with `sway` degrees.
    QTransform lean;
    lean.translate(0.0, -100.0);
    lean.rotate(sway);
    QPainterPath path(QPointF(-9.0, 2.0));
    path.cubicTo(-12.0, -8.0, -6.0, -14.0, 4.0, -12.0);
    path.cubicTo(14.0, -10.0, 18.0, -2.0, 12.0, 2.0);
    path.cubicTo(12.0, -4.0, 8.0, -6.0, 3.0, -5.0);
    path.cubicTo(-2.0, -4.0, -2.0, 0.0, 3.0, 4.0);
    path.closeSubpath();
    return lean.map(path);
}

void draw_eye(QPainter& p, const CharacterPose& pose, QPointF centre, EyeStyle style, double side)
{
    const QPointF gaze(pose.look_x * 2.5, pose.look_y * 2.0);
    switch (style) {
    case EyeStyle::open:
    case EyeStyle::wide:
    case EyeStyle::wink: {
        const bool wide = style == EyeStyle::wide;
        const double rx = geo::eye_rx + (wide ? 1.0 : 0.0);
        const double ry = geo::eye_ry + (wide ? 0.5 : 0.0);
        p.save();
        const double open = std::clamp(pose.eye_open, 0.0, 1.0);
        const double lid = centre.y() + ry - 2.0 * ry * open; // upper lid edge
        QPainterPath clip;
        clip.addRect(QRectF(centre.x() - rx - 4, lid, 2 * rx + 8, 2 * ry + 8));
        p.setClipPath(clip);
        p.setPen(Qt::NoPen);
        p.setBrush(ink::eye);
        p.drawEllipse(centre + gaze * 0.4, rx, ry);
        p.setBrush(ink::eye_glint);
        const double glint = wide ? 2.4 : 3.4;
        p.drawEllipse(centre + gaze + QPointF(-2.8, -3.2), glint, glint);
        p.drawEllipse(centre + gaze + QPointF(3.0, 3.4), glint * 0.45, glint * 0.45);
        p.restore();
        if (open < 0.98) {
            p.setPen(outline_pen(3.5));
            p.setBrush(Qt::NoBrush);
            QPainterPath edge(QPointF(centre.x() - rx - 1.5, lid + 1.5));
            edge.quadTo(QPointF(centre.x(), lid - 2.5), QPointF(centre.x() + rx + 1.5, lid + 1.5));
            p.drawPath(edge);
        } else {
            // Lashes: a short flick at the outer corner.
            p.setPen(outline_pen(3.0));
            p.drawLine(centre + QPointF(side * (rx - 1.0), -ry + 3.0), centre + QPointF(side * (rx + 4.0), -ry));
        }
        return;
    }
    case EyeStyle::closed: {
        p.setPen(outline_pen(3.5));
        p.setBrush(Qt::NoBrush);
        QPainterPath lash(centre + QPointF(-geo::eye_rx - 1.0, 0.0));
        lash.quadTo(centre + QPointF(0.0, 7.0), centre + QPointF(geo::eye_rx + 1.0, 0.0));
        p.drawPath(lash);
        p.drawLine(
            centre + QPointF(side * (geo::eye_rx + 1.0), 0.0), centre + QPointF(side * (geo::eye_rx + 4.0), -3.0));
        return;
    }
    case EyeStyle::happy: {
        p.setPen(outline_pen(4.0));
        p.setBrush(Qt::NoBrush);
        QPainterPath arc(centre + QPointF(-geo::eye_rx, 3.0));
        arc.quadTo(centre + QPointF(0.0, -9.0), centre + QPointF(geo::eye_rx, 3.0));
        p.drawPath(arc);
        return;
    }
    }
}

void draw_mouth(QPainter& p, const CharacterPose& pose, QPointF c)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(outline_pen(3.2));
    switch (pose.mouth) {
    case MouthStyle::smile: {
        QPainterPath path(c + QPointF(-6.0, -1.5));
        path.quadTo(c + QPointF(0.0, 4.5), c + QPointF(6.0, -1.5));
        p.drawPath(path);
        return;
    }
    case MouthStyle::flat:
        p.drawLine(c + QPointF(-5.0, 0.5), c + QPointF(5.0, 0.5));
        return;
    case MouthStyle::wavy: {
        QPainterPath path(c + QPointF(-7.0, 0.0));
        path.quadTo(c + QPointF(-3.5, -3.0), c + QPointF(0.0, 0.0));
        path.quadTo(c + QPointF(3.5, 3.0), c + QPointF(7.0, 0.0));
        p.drawPath(path);
        return;
    }
    case MouthStyle::round:
        p.setPen(outline_pen(3.0));
        p.setBrush(ink::mouth);
        p.drawEllipse(c + QPointF(0.0, 1.0), 4.5, 5.5);
        return;
    case MouthStyle::grin:
    case MouthStyle::talk: {
        const double open = pose.mouth == MouthStyle::grin ? 1.0 : std::clamp(pose.mouth_open, 0.0, 1.0);
        if (open < 0.05) {
            QPainterPath path(c + QPointF(-5.5, -1.0));
            path.quadTo(c + QPointF(0.0, 3.5), c + QPointF(5.5, -1.0));
            p.drawPath(path);
            return;
        }
        const double half_w = 6.0 + 2.0 * open;
        const double depth = 2.5 + 8.5 * open;
        QPainterPath path(c + QPointF(-half_w, -2.0));
        path.quadTo(c + QPointF(0.0, -3.0 + (pose.mouth == MouthStyle::grin ? 0.0 : -1.0)), c + QPointF(half_w, -2.0));
        path.cubicTo(c + QPointF(half_w, depth * 0.6), c + QPointF(half_w * 0.5, depth), c + QPointF(0.0, depth));
        path.cubicTo(c + QPointF(-half_w * 0.5, depth), c + QPointF(-half_w, depth * 0.6), c + QPointF(-half_w, -2.0));
        path.closeSubpath();
        p.setPen(outline_pen(3.0));
        p.setBrush(ink::mouth);
        p.drawPath(path);
        if (open > 0.3) {
            p.save();
            p.setClipPath(path);
            p.setPen(Qt::NoPen);
            p.setBrush(ink::tongue);
            p.drawEllipse(c + QPointF(0.0, depth + 1.0), half_w * 0.7, depth * 0.45);
            p.restore();
            p.setPen(outline_pen(3.0));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        return;
    }
    }
}

void draw_flower_clip(QPainter& p, QPointF centre)
{
    for (int i = 0; i < 5; ++i) {
        const double a = rad(-90.0 + 72.0 * i);
        part(p, ellipse(centre + QPointF(std::cos(a), std::sin(a)) * 7.5, 6.0, 6.0), ink::clip, 3.0);
    }
    part(p, ellipse(centre, 4.5, 4.5), ink::scarf, 2.5);
}

void draw_head(QPainter& p, const CharacterPose& pose, unsigned parts)
{
    const double turn = std::clamp(pose.head_turn, -1.0, 1.0);
    const double face_x = geo::face_x + turn * 14.0;

    if (parts & part_hair_back)
        part(p, hair_back_path(), ink::hair_shade);
    if (parts & part_face)
        part(p, face_path(), ink::skin);

    // Cheeks.
    const double eye_dx = 0.5 * (geo::eye_right_x - geo::eye_left_x);
    if ((parts & part_cheeks) && pose.blush > 0.0) {
        QColor blush = ink::blush;
        blush.setAlphaF(static_cast<float>(std::clamp(pose.blush, 0.0, 1.0)));
        p.setPen(Qt::NoPen);
        p.setBrush(blush);
        for (double side : {-1.0, 1.0})
            p.drawEllipse(QPointF(face_x + side * (eye_dx + 12.0), geo::eye_y + 16.0), 11.0, 6.5);
    }
    if ((parts & part_cheeks) && pose.shy_lines) {
        p.setPen(QPen(ink::scarf_shade, 2.4, Qt::SolidLine, Qt::RoundCap));
        for (double side : {-1.0, 1.0})
            for (int i = 0; i < 3; ++i) {
                const QPointF base(face_x + side * (eye_dx + 6.0) + 6.0 * i, geo::eye_y + 19.0);
                p.drawLine(base, base + QPointF(4.0, -6.0));
            }
    }

    const EyeStyle left_style = pose.eyes == EyeStyle::wink ? EyeStyle::open : pose.eyes;
    const EyeStyle right_style = pose.eyes == EyeStyle::wink ? EyeStyle::happy : pose.eyes;
    if (parts & part_eyes) {
        draw_eye(p, pose, QPointF(face_x - eye_dx, geo::eye_y), left_style, -1.0);
        draw_eye(p, pose, QPointF(face_x + eye_dx, geo::eye_y), right_style, 1.0);
    }
    if (parts & part_mouth)
        draw_mouth(p, pose, QPointF(geo::mouth_x + turn * 13.0, geo::mouth_y));

    if (parts & part_hair_front) {
        part(p, tuft_path(pose.tuft_sway + turn * 8.0), ink::hair);
        part(p, fringe_path(turn * 6.0), ink::hair);
        // A highlight band across the hair.
        p.setPen(QPen(ink::hair_light, 5.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath shine(QPointF(-48.0 + turn * 4.0, -90.0));
        shine.quadTo(QPointF(-30.0 + turn * 4.0, -101.0), QPointF(-10.0 + turn * 4.0, -102.0));
        p.drawPath(shine);
        draw_flower_clip(p, QPointF(56.0 + turn * 4.0, -76.0));
    }

    if ((parts & part_bubble) && pose.sleep_bubble > 0.0) {
        const double r = pose.sleep_bubble;
        const QPointF c(geo::mouth_x + 6.0 + r * 0.85, geo::mouth_y - 4.0 + r * 0.25);
        part(p, ellipse(c, r, r), ink::bubble, 3.0);
        p.setPen(Qt::NoPen);
        p.setBrush(ink::eye_glint);
        p.drawEllipse(c + QPointF(-r * 0.35, -r * 0.35), r * 0.22, r * 0.22);
    }
}

/// The figure's dark rim: the painted layer's shape, grown by a few pixels and filled with the outline colour.
QImage silhouette_rim(const QImage& layer)
{
    QImage tinted = layer;
    {
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), ink::outline);
    }
    QImage rim(layer.size(), QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    QPainter r(&rim);
    r.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rings of shifted copies approximate a round dilation; the outer ring sets the rim's width.
    for (const auto& [radius, steps] : {std::pair{1.5, 8}, std::pair{3.0, 16}}) {
        for (int i = 0; i < steps; ++i) {
            const double a = 2.0 * pi * i / steps;
            r.drawImage(QPointF(radius * std::cos(a), radius * std::sin(a)), tinted);
        }
    }
    return rim;
}

} // namespace

QImage paint_character(const CharacterPose& pose, const DrawingFrame& frame, unsigned parts, bool rim)
{
    QImage layer(static_cast<int>(frame.width * frame.scale),
        static_cast<int>(frame.height * frame.scale),
        QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(frame.scale, frame.scale);
        p.translate(frame.centre_x, frame.ground_y - figure_height);

        // The upper body pivots at the hips and may rise, sink or stretch above the planted legs.
        QTransform body;
        body.translate(pose.body_dx, geo::hip_y + pose.body_dy);
        body.rotate(pose.body_lean);
        body.scale(1.0, pose.body_stretch);
        body.translate(0.0, -geo::hip_y);

        if (parts & part_legs) {
            p.save();
            if (!(parts & part_torso)) {
                // A legs layer is stacked over the body, so it must not cover the tunic.
                QPainterPath outside;
                outside.addRect(QRectF(-frame.centre_x, -frame.height, 2.0 * frame.width, 3.0 * frame.height));
                p.setClipPath(outside.subtracted(body.map(tunic_path())));
            }
            draw_leg(p, body, -1.0, pose.left_leg);
            draw_leg(p, body, 1.0, pose.right_leg);
            p.restore();
        }

        p.save();
        p.setTransform(body, true);
        if (parts & part_wings) {
            draw_wing(p, pose, -1.0);
            draw_wing(p, pose, 1.0);
        }
        if (parts & part_torso)
            draw_torso(p);

        // The head keeps its proportions when the torso stretches: undo the scale at the neck.
        const QPointF neck = QPointF(0.0, geo::neck_y);
        p.save();
        p.translate(neck);
        p.scale(1.0, 1.0 / pose.body_stretch);
        p.translate(pose.head_dx, pose.head_dy);
        p.rotate(pose.head_tilt);
        draw_head(p, pose, parts);
        p.restore();

        if (parts & part_scarf)
            draw_scarf(p);
        p.save();
        p.translate(0.0, geo::shoulder_y);
        p.scale(1.0, 1.0 / pose.body_stretch);
        p.translate(0.0, -geo::shoulder_y);
        draw_arm(p, pose, -1.0, pose.left_arm, parts & part_left_sleeve, parts & part_left_hand);
        draw_arm(p, pose, 1.0, pose.right_arm, parts & part_right_sleeve, parts & part_right_hand);
        p.restore();
        p.restore();
    }

    if (!rim)
        return layer.convertToFormat(QImage::Format_ARGB32);
    QImage out = silhouette_rim(layer);
    {
        QPainter p(&out);
        p.drawImage(0, 0, layer);
    }
    return out.convertToFormat(QImage::Format_ARGB32);
}

} // namespace velquin::art
