/*
 * Loads Qt's own qtbase translation for a locale from Qt's translations path and installs it. The
 * translator is parented to the application object so it lives as long as the application; when
 * loading fails it is deleted and the miss is logged.
 */
#include "ui/toolkit/QtTranslations.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vy {

bool InstallQtTranslations(const QString& locale)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_") + locale, folder)) {
        VY_LOG("Qt's own texts in %s are not installed in %s: its dialogs speak English", qPrintable(locale),
            qPrintable(folder));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace vy
