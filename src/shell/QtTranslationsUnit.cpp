#include "QtTranslationsUnit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslations {

bool InstallRussian()
{
    static bool installed = false;
    static bool baseFound = false;
    if (installed)
        return baseFound;
    installed = true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The base catalogue holds the widgets; the others the modules this
    // program uses beside them.
    for (const char *catalogue : {"qtbase", "qtmultimedia", "qtconnectivity"}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(russian, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            if (QLatin1String(catalogue) == QLatin1String("qtbase"))
                baseFound = true;
        } else {
            delete translator;
        }
    }
    return baseFound;
}

} // namespace QtTranslations
