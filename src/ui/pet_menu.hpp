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

struct PetMenu {
    std::unique_ptr<QMenu> menu;
    QMenu* action_menu = nullptr; // the "动作" submenu, owned by `menu`
};

PetMenu build_pet_menu(PetHost& pet);

} // namespace velquin::ui
