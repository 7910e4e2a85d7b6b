#pragma once
// Drives a pet's context menu the way a user does: right-click on the pet window, then a click on an entry of
// the popup that opened. Both happen inside whatever event loop the test runs next.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace velquin::testing
{

/// Finds the entry `text` in `menu` (not in submenus).
inline QAction* menu_entry(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

/// The texts of a menu's entries in order, as the user sees them (hidden ones left out); separators as "-".
inline QStringList entry_texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (action->isVisible()) {
            texts << (action->isSeparator() ? QString("-") : action->text());
        }
    }
    return texts;
}

/// Schedules a right-click on `pet_window` and a click on `entry` in the menu it opens. `opened` receives the
/// popup that was found (nullptr when none opened).
inline void choose_from_context_menu(QWidget* pet_window, const QString& entry, QMenu** opened = nullptr)
{
    QTimer::singleShot(0, [pet_window, entry, opened] {
        QTimer::singleShot(100, [entry, opened] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (opened) {
                *opened = popup;
            }
            if (!popup) {
                return;
            }
            QAction* action = menu_entry(*popup, entry);
            if (!action) {
                popup->close();
                return;
            }
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
        });
        // On the character itself (the fallback window's shape leaves its corners to the desktop). Blocks in the
        // menu's own loop until the click above closes it.
        QTest::mouseClick(pet_window->windowHandle(), Qt::RightButton, {}, pet_window->rect().center());
    });
}

} // namespace velquin::testing
