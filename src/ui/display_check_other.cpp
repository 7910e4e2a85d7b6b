// Windows and macOS have no X server to probe; `display_problem` never asks there.

#include "ui/display_check.hpp"

namespace velquin::ui
{

bool xcb_can_connect(const std::string& /*display*/)
{
    return false;
}

} // namespace velquin::ui
