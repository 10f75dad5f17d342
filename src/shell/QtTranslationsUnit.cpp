#include "QtTranslationsUnit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace QtTranslations {

namespace {

// Qt 6 moved the file type names of the folder dialog's "Type" column to a
// new class whose texts the shipped Russian catalogue does not yet hold.
class TFileTypeNames : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const struct {
            const char *Source;
            const char16_t *Text;
        } names[] = {{"Folder", u"Папка"}, {"File Folder", u"Папка"}, {"Drive", u"Диск"},
                     {"Shortcut", u"Ярлык"}, {"Alias", u"Ярлык"}, {"Unknown", u"Неизвестный"}};
        for (const auto &n : names)
            if (qstrcmp(source, n.Source) == 0)
                return QString::fromUtf16(n.Text);
        return QString();
    }
};

} // namespace

bool InstallRussian()
{
    // The translators belong to the application object: once they are gone
    // (with it, or removed), a later call puts them in again.
    static QPointer<QTranslator> installed;
    static bool baseFound = false;
    if (installed)
        return baseFound;
    baseFound = false;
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
    installed = new TFileTypeNames(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
    return baseFound;
}

} // namespace QtTranslations
