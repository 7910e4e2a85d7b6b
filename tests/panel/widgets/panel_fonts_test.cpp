/*
 * Checks that the font from panel_font() has glyphs for six Chinese characters.
 */
#include "panel/widgets/panel_fonts.hpp"
#include "panel_app.hpp"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

TEST(PanelFont, DrawsChineseWithoutTheWindowsFamily)
{
    // Font metrics need a GUI application to exist first.
    testing::panel_test_application();
    const QFontMetrics metrics(panel_font(10, true));
    for (const QChar c : QStringLiteral("控制面板启动")) {
        EXPECT_TRUE(metrics.inFont(c)) << QString(c).toStdString();
    }
}

} // namespace
} // namespace velquin::panel
