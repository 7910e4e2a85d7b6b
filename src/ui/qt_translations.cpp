/*
 * Tries Qt's base catalogue for Chinese and installs it only when it loads.
 */
#include "ui/qt_translations.hpp"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velquin::ui
{

void install_qt_chinese(QCoreApplication& app)
{
    // Parented to `app`, because installTranslator takes no ownership and the translator must
    // outlive this call.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China),
            QStringLiteral("qtbase"),
            QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

} // namespace velquin::ui
