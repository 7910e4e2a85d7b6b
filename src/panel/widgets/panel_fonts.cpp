#include "panel/widgets/panel_fonts.hpp"

#include <QStringList>

namespace velquin::panel
{

QFont panel_font(int point_size, bool bold)
{
    QFont font(QStringLiteral("Microsoft YaHei UI"), point_size, bold ? QFont::Bold : QFont::Normal);
    // Linux machines rarely carry that family: fall back to any sans-serif face that covers Chinese.
    font.setFamilies(QStringList() << QStringLiteral("Microsoft YaHei UI") << QStringLiteral("WenQuanYi Micro Hei")
                                   << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("PingFang SC"));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace velquin::panel
