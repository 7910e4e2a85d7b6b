// Fitting a text into a fixed number of rows: whole rows only, the beginning kept, the cut marked.

#include "panel/widgets/fitted_label.hpp"
#include "panel/widgets/panel_fonts.hpp"
#include "panel_app.hpp"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

TEST(FitToRows, KeepsWholeRowsFromTheBeginningAndMarksTheCut)
{
    testing::panel_test_application();
    const QFont font = panel_font(10);
    const QFontMetrics metrics(font);
    // Room for about ten characters a row.
    const int width = metrics.horizontalAdvance(QStringLiteral("一二三四五六七八九十")) + 2;
    struct Row {
        const char* name;
        QString text;
        int rows;
        QString shown;
    };
    const Row rows[] = {
        {"fits", "短句", 3, "短句"},
        {"line feeds fit", "一\n二\n三", 3, "一\n二\n三"},
        {"one paragraph too many", "一\n二\n三\n四", 3, "一\n二\n三…"},
        {"an empty paragraph counts as a row", "一\n\n三\n四", 2, "一\n…"},
        {"wrapped past the rows",
            "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯",
            2,
            "一二三四五六七八九十\n甲乙丙丁戊己庚辛壬…"},
        {"no rows: left alone", "一\n二", 0, "一\n二"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString shown = fit_to_rows(row.text, font, width, row.rows);
        EXPECT_EQ(shown, row.shown) << shown.toStdString();
        for (const QString& line : shown.split('\n')) {
            EXPECT_LE(metrics.horizontalAdvance(line), width) << "each row fits its width";
        }
    }
}

} // namespace
} // namespace velquin::panel
