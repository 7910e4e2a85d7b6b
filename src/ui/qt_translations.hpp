#pragma once
// Qt's own texts in Chinese for both programs, which speak Chinese.

#include <QCoreApplication>

namespace velquin::ui
{

/// Loads Qt's Chinese translations (qtbase_zh_CN) into `app` when they are installed, so its own texts (OK /
/// Cancel / Yes / No, the context menus) follow the program's language; without them they stay English.
void install_qt_chinese(QCoreApplication& app);

} // namespace velquin::ui
