// The Qt speech bubble: size rules and the painted body and tail.

#include "ui/chat_bubble.hpp"
#include "ui/qt_app.hpp"

#include <QImage>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

const QString kLong = QString::fromUtf8("今天的风有点大，出门记得带一件外套。晚上可能还会下雨，早点回家休息，"
                                        "别忘了喝水，也别熬夜太久，明天还有很多事情要做呢。");

class ChatBubbleTest : public ::testing::Test
{
protected:
    QApplication& app = ui::ensure_application(); // before any widget
    ui::ChatBubble bubble;
};

TEST_F(ChatBubbleTest, ShortTextsGiveAtLeastFortyEightPixels)
{
    for (const char* text : {"", "我在。"}) {
        SCOPED_TRACE(text);
        bubble.setText(QString::fromUtf8(text));
        EXPECT_EQ(bubble.width(), 300);
        EXPECT_GE(bubble.height(), 48);
        EXPECT_LE(bubble.height(), 52) << "one line does not grow the bubble";
        EXPECT_EQ(bubble.sizeHint(), bubble.minimumSizeHint());
    }
    bubble.setText("");
    EXPECT_EQ(bubble.height(), 48);
}

TEST_F(ChatBubbleTest, LongTextWrapsAtTheLabelWidthAndGrowsDownward)
{
    bubble.setText(QString::fromUtf8("我在。"));
    const int one_line = bubble.height();
    bubble.setText(kLong);
    EXPECT_EQ(bubble.label()->width(), 272);
    EXPECT_EQ(bubble.width(), 300);
    EXPECT_GE(bubble.height(), one_line + 2 * 14) << "at least three lines";
    EXPECT_EQ(bubble.height(), 9 + bubble.label()->heightForWidth(272) + 9 + 10);
}

TEST_F(ChatBubbleTest, FixedWidthSetsTheLabelWidthWithAFloorOfEighty)
{
    const struct {
        int width;
        int label;
    } rows[] = {{100, 80}, {300, 272}, {420, 392}, {60, 80}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        bubble.setFixedWidth(row.width);
        bubble.setText(kLong);
        EXPECT_EQ(bubble.width(), row.width);
        EXPECT_EQ(bubble._bubble_width, row.width);
        EXPECT_EQ(bubble.label()->width(), row.label);
    }
}

TEST_F(ChatBubbleTest, PaintsARoundedBodyWithATailCentredUnderIt)
{
    for (const QString& text : {QString::fromUtf8("嗯"), kLong}) {
        SCOPED_TRACE(text.toStdString());
        bubble.setText(text);
        const QImage image = bubble.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int w = image.width();
        const int h = image.height();
        ASSERT_EQ(w, 300);
        // Outside the rounded corners and beside the tail nothing is drawn.
        for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 12), QPoint(w / 2 - 20, h - 4)}) {
            EXPECT_EQ(image.pixelColor(p).alpha(), 0) << p.x() << "," << p.y();
        }
        // The body is near-opaque white, the outline grey.
        const QColor inside = image.pixelColor(w - 8, (h - 10) / 2); // right of any text
        EXPECT_GE(inside.red(), 250); // white, give or take unpremultiplying
        EXPECT_GE(inside.alpha(), 245);
        const QColor top_edge = image.pixelColor(w / 2, 1);
        EXPECT_LT(top_edge.blue(), 250);
        EXPECT_GT(top_edge.alpha(), 100);
        // The tail is filled around the centre line down to the tip and opens into the body (no border there).
        EXPECT_GE(image.pixelColor(w / 2, h - 4).alpha(), 200);
        EXPECT_GE(image.pixelColor(w / 2, h - 11).red(), 250);
        EXPECT_GE(image.pixelColor(w / 2, h - 11).alpha(), 245);
        EXPECT_EQ(image.pixelColor(w / 2 - 3, h - 4).alpha(), image.pixelColor(w / 2 + 2, h - 4).alpha())
            << "symmetric about the centre line x = w / 2";
    }
}

TEST_F(ChatBubbleTest, TailMovesToThePetAndPointsUpFromBelow)
{
    // (tail x, up): the tail's tip is drawn there, the middle stays empty, and the size never changes.
    bubble.setText(QString::fromUtf8("嗯"));
    const QSize size = bubble.size();
    struct Row {
        int x;
        bool up;
        int drawn_x;
    };
    for (const Row row : {Row{60, false, 60}, Row{250, true, 250}, Row{2, true, 18}}) {
        SCOPED_TRACE(std::to_string(row.x) + (row.up ? " up" : " down"));
        bubble.set_tail(row.x, row.up);
        EXPECT_EQ(bubble.size(), size);
        const QImage image = bubble.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int h = image.height();
        const int tip_y = row.up ? 3 : h - 4;
        EXPECT_GE(image.pixelColor(row.drawn_x, tip_y).alpha(), 200);
        EXPECT_EQ(image.pixelColor(150, tip_y).alpha(), 0) << "no tail left in the middle";
        // The text moves with the body, clear of the tail.
        EXPECT_EQ(bubble.label()->y(), row.up ? bubble._top_pad + bubble._tail_h : bubble._top_pad);
    }
}

} // namespace
} // namespace velquin
