// Paths in a box: kept whole on their line where they fit, otherwise broken
// after a "/" only, a name wider than the box cut in its middle; no line is
// ever wider than the box.
#include "platform/TextBreaks.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Ten pixels a character; the marks that hold a line together take none.
int Width(const QString &line)
{
    int width = 0;
    for (const QChar c : line)
        if (c != QChar(0x2060) && !c.isLowSurrogate())
            width += 10;
    return width;
}

QString Readable(QString line)
{
    return line.remove(QChar(0x2060)).replace(QChar(QChar::Nbsp), QLatin1Char(' '));
}

} // namespace

TEST(TextBreaks, PathLinesFitTheBoxBrokenOnlyAfterASlash)
{
    const QString name = QStringLiteral("Ж").repeated(60) + QStringLiteral(" 2024-03-05.vorn"); // 76 characters
    const struct {
        const char *Name;
        QString Path;
        QStringList Lines; // as read
    } cases[] = {
        {"fits", QStringLiteral("/home/врач/Карты/a b.vorn"), {QStringLiteral("/home/врач/Карты/a b.vorn")}},
        {"folders beyond the box", QStringLiteral("/home/врач/Папка-Папка-Папка-Папка-/x/Иванов.vorn"),
         {QStringLiteral("/home/врач/"), QStringLiteral("Папка-Папка-Папка-Папка-/x/"), QStringLiteral("Иванов.vorn")}},
        // 33 characters of the name and the mark: its start and its end.
        {"a name wider than the box", QStringLiteral("/tmp/") + name,
         {QStringLiteral("/tmp/"), QStringLiteral("Ж").repeated(17) + QChar(0x2026) + QStringLiteral(" 2024-03-05.vorn")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString shown = TextBreaks::FitPathLines(QStringLiteral("Невозможно создать файл:\n") + c.Path
                                                           + QStringLiteral("\nслишком длинное имя файла"),
                                                       340, Width);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), c.Lines.size() + 2) << Readable(shown).toStdString();
        EXPECT_EQ(lines.first(), QStringLiteral("Невозможно создать файл:"));
        EXPECT_EQ(lines.last(), QStringLiteral("слишком длинное имя файла"));
        for (int i = 0; i < c.Lines.size(); ++i) {
            const QString line = lines.at(i + 1);
            EXPECT_EQ(Readable(line).toStdString(), c.Lines.at(i).toStdString());
            EXPECT_LE(Width(line), 340);
            // Each line is one unbreakable piece: no blank left to break at.
            EXPECT_FALSE(line.contains(QLatin1Char(' ')));
        }
    }
}

// A path too long for the screen's height (a 10,000-character launch file)
// keeps its first and last lines around a "…" line, so the text takes no
// more lines than the box holds with its buttons; the lines around the path
// stay whole, and a budget the text fits changes nothing.
TEST(TextBreaks, APathTooLongForTheScreenKeepsItsStartAndItsEnd)
{
    QString path = QStringLiteral("/home/врач");
    for (int i = 0; path.size() < 10000; ++i)
        path += QStringLiteral("/папка-%1").arg(i, 4, 10, QLatin1Char('0'));
    path += QStringLiteral("/запуск.ini");
    const QString text = QStringLiteral("Ошибка при записи результата в файл запуска:\n") + path
                         + QStringLiteral("\nнет прав доступа");
    const QString whole = TextBreaks::FitPathLines(text, 340, Width);
    const QStringList all = whole.split(QLatin1Char('\n'));
    ASSERT_GT(all.size(), 100);
    EXPECT_EQ(TextBreaks::FitPathLines(text, 340, Width, all.size()), whole);
    for (const int budget : {20, 9, 3}) {
        SCOPED_TRACE(budget);
        const QStringList lines = TextBreaks::FitPathLines(text, 340, Width, budget).split(QLatin1Char('\n'));
        ASSERT_LE(lines.size(), budget);
        EXPECT_EQ(lines.first(), all.first());
        EXPECT_EQ(lines.last(), all.last());
        for (const QString &line : lines.mid(1, lines.size() - 2))
            EXPECT_LE(Width(line), 340);
        const QString shown = Readable(lines.mid(1, lines.size() - 2).join(QString()));
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/врач/"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/запуск.ini"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        if (budget > 3) {
            EXPECT_EQ(lines.at(1), all.at(1));
            EXPECT_EQ(lines.at(lines.size() - 2), all.at(all.size() - 2));
        }
    }
}

// A path a line names after its words (the launch file's "Отсутствует рабочий
// файл (…)"): the line stays as it is where the path fits the box; a path
// wider than the box goes below the line's words, on a line of their own,
// and is fitted as a path on a line of its own is, its closing bracket after
// its end; too long for the screen, it keeps its start and its end. A "/"
// between words is no path.
TEST(TextBreaks, APathNamedInsideALineIsFittedToo)
{
    const QString lead = QStringLiteral("Отсутствует рабочий файл (");
    const QString longName = QStringLiteral("Н") + QStringLiteral("ж").repeated(200) + QStringLiteral("К.vorn");
    QString deep = QStringLiteral("/home/врач");
    for (int i = 0; deep.size() < 3000; ++i)
        deep += QStringLiteral("/папка-%1").arg(i, 4, 10, QLatin1Char('0'));
    const struct {
        const char *Name;
        QString Line;
        int Budget;
        QStringList Lines; // as read; empty: the line unchanged
    } cases[] = {
        {"fits", QStringLiteral("Файл (/a/b.vorn)"), 0, {}},
        {"a line wider than the box, its path not", lead + QStringLiteral("/home/врач/Карты/Иванов.vorn)"), 0, {}},
        {"slash between words", QStringLiteral("ЧСС ") + QStringLiteral("60 / 80 ").repeated(10), 0, {}},
        {"a long name", lead + QStringLiteral("/tmp/cards/") + longName + QStringLiteral(")"), 0,
         {QStringLiteral("Отсутствует рабочий файл ("), QStringLiteral("/tmp/cards/"),
          QStringLiteral("Н") + QStringLiteral("ж").repeated(15) + QChar(0x2026) + QStringLiteral("ж").repeated(10)
              + QStringLiteral("К.vorn)")}},
        {"deep folders, a budget of five lines", lead + deep + QStringLiteral("/P.vorn)"), 5, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = QStringLiteral("Ошибка в параметрах запуска:\n") + c.Line;
        const QStringList lines = TextBreaks::FitPathLines(text, 340, Width, c.Budget).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), QStringLiteral("Ошибка в параметрах запуска:"));
        if (c.Budget > 0) {
            ASSERT_LE(lines.size(), c.Budget);
            EXPECT_EQ(lines.at(1), lead.trimmed());
            const QString path = Readable(lines.mid(2).join(QString()));
            EXPECT_TRUE(path.startsWith(QStringLiteral("/home/врач/папка-0000/"))) << path.toStdString();
            EXPECT_TRUE(path.endsWith(QStringLiteral("P.vorn)"))) << path.toStdString();
            EXPECT_TRUE(path.contains(QChar(0x2026)));
        } else if (c.Lines.isEmpty()) {
            ASSERT_EQ(lines.size(), 2);
            EXPECT_EQ(Readable(lines.at(1)), c.Line);
        } else {
            QStringList read;
            for (const QString &line : lines.mid(1))
                read << Readable(line);
            EXPECT_EQ(read, c.Lines);
        }
        // A line left as written wraps at its blanks; every other is as
        // narrow as the box.
        if (!c.Lines.isEmpty() || c.Budget > 0) {
            for (const QString &line : lines.mid(1)) {
                EXPECT_LE(Width(line), 340) << Readable(line).toStdString();
            }
        }
    }
}
