// Window shapes where Qt's own mask is the only tool (see window_shape.hpp).

#include "ui/window_shape.hpp"

namespace velquin::ui
{

void apply_window_shape(QWidget& window, const Silhouette& shape, double pixel_ratio)
{
    window.setMask(shape.empty() ? QRegion(0, 0, 1, 1) : logical_region(shape, pixel_ratio));
}

} // namespace velquin::ui
