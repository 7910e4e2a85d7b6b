// The panel's information lines: a long line wraps only between its parts, and its text holds nothing invisible
// (a screen reader and a copy see the words as they are).

#include "panel/widgets/panel_style.hpp"
#include "panel_app.hpp"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

bool has_invisible(const QString& text)
{
    for (const QChar c : text) {
        if (c == QChar(0x2060) || c == QChar(0x200B) || c == QChar(0x200C) || c == QChar(0x200D)
            || c == QChar(0xFEFF)) {
            return true;
        }
    }
    return false;
}

TEST(PanelLineText, WrapsBetweenPartsWithNothingInvisible)
{
    // The program's one application: a second one made and ended here would leave the later tests without any.
    testing::panel_test_application();
    const QStringList parts{QString::fromUtf8("外观：透明度=98%"),
        QString::fromUtf8("置顶=开"),
        QString::fromUtf8("模式=normal"),
        QString::fromUtf8("细腻度=stable"),
        QString::fromUtf8("自动大动作=关")};
    const QString text = parts.join(QStringLiteral("    "));
    for (const int width : {1000, 260, 120}) {
        SCOPED_TRACE(width);
        QLabel label;
        label.setWordWrap(true);
        label.resize(width, 40);
        label.show();
        set_line_text(&label, text);
        EXPECT_EQ(line_text(&label), text);
        EXPECT_FALSE(has_invisible(label.text()));
        // Every shown line is whole parts joined by their gap.
        QStringList shown;
        for (const QString& line : label.text().split(QLatin1Char('\n'))) {
            shown << line.split(QStringLiteral("    "));
        }
        EXPECT_EQ(shown, parts);
        const int lines = static_cast<int>(label.text().count(QLatin1Char('\n'))) + 1;
        if (width == 1000) {
            EXPECT_EQ(lines, 1);
        } else {
            EXPECT_GT(lines, 1);
        }
        // A wider label takes the parts back onto fewer lines.
        label.resize(1000, 40);
        EXPECT_EQ(label.text(), text);
    }
}

} // namespace
} // namespace velquin::panel
