#pragma once
// The pet's right-click menu, the same for both windows: built once per shell when first opened, each entry wired
// to the pet operation it names. Exceptions of an operation are reported, never passed into Qt.

#include <QMenu>
#include <functional>
#include <memory>

namespace velquin
{
class PetHost;
}

namespace velquin::ui
{

class ClickThrough;

struct PetMenu {
    std::unique_ptr<QMenu> menu;
    QMenu* action_menu = nullptr; // the "动作" submenu, owned by `menu`
};

/// The menu for `pet`; with `click_through` it has the checkable "鼠标穿透" entry that switches it.
PetMenu build_pet_menu(PetHost& pet, ClickThrough* click_through = nullptr);

} // namespace velquin::ui
