#pragma once
// The panel's one font family at the given point size; where the family is missing Qt substitutes a CJK font.

#include <QFont>

namespace velquin::panel
{

QFont panel_font(int point_size, bool bold = false);

} // namespace velquin::panel
