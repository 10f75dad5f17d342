// Table rows of the BP report as tall as their own text, whatever the rows
// before them did: measurement comments of two and three lines in a run,
// rows after a comment longer than a sheet, the pressure-load tables of a
// week's card; cards whose texts fit keep the designed layout sheet by
// sheet; a long patient name wraps at its size like the address; every
// sheet of a long measurement table begins with its heads.
#include "BpCardBuilder.h"
#include "SheetOracle.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpview/PressureViewFormUnit.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportSheet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {

constexpr double kRow = 16;         // a table row as designed
constexpr double kNumberWidth = 38; // the "№" column
constexpr double kCommentWidth = 184;
constexpr double kLoadWidth = 718.0 / 6; // a column of the pressure-load tables

struct TCard {
    QTemporaryDir Dir;
    std::unique_ptr<TPressureViewForm> Window;
};

// A card of `count` measurements `seconds` apart from 1 March 2026, 09:30,
// measurement `i` commented with `comments[i]`, opened in its window.
std::unique_ptr<TCard> OpenCard(int count, int seconds, const std::map<int, QString> &comments = {},
                                const BpAttrs &patient = {})
{
    TestApp::EnsureApp();
    auto card = std::make_unique<TCard>();
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    for (const auto &[key, value] : patient)
        for (auto &p : b.Patient)
            if (p.first == key)
                p.second = value;
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
    for (int i = 0; i < count; ++i) {
        const QDateTime when = start.addSecs(qint64(i) * seconds);
        const double phase = std::cos((when.time().hour() - 15) * M_PI / 12.0);
        BpRecord r = BpCardBuilder::Measurement(when, 122 + int(std::lround(14 * phase)) + i % 7,
                                                78 + int(std::lround(8 * phase)) + i % 5,
                                                64 + int(std::lround(10 * phase)) + i % 4);
        r.Cuff.clear();
        if (const auto it = comments.find(i); it != comments.end())
            r.Comment = it->second.toStdString();
        b.Records.push_back(r);
    }
    card->Window = std::make_unique<TPressureViewForm>(nullptr, b.WriteTo(card->Dir.path()), nullptr);
    card->Window->resize(1400, 900);
    return card;
}

TPresValueList Sections(std::initializer_list<const char *> keys)
{
    TPresValueList s;
    s.SetValue(QStringLiteral("Тип_карты"), QStringLiteral("rt22m"));
    for (const char *key : keys)
        s.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    return s;
}

TPresValueList AllSections()
{
    return Sections({"Информация_о_карте", "Данные_о_пациенте", "Данные_о_исследовании", "Результаты_мониторирования",
                     "Данные_о_аппаратуре", "Данные_о_клинике", "График_исследования", "Параметры_анализа",
                     "Статистика_по_исследованию", "Статистика_по_спец_интервалам", "Заключение_врача",
                     "Таблица_измерений_АД", "Все_измерения", "Диаграммы_измерений_АД", "Гистограммы_измерений_АД",
                     "Ночное_снижение_и_утренняя_динамика", "Нагрузка_давлением", "Хронобиологический_анализ",
                     "Корреляционный_анализ", "Белый_халат", "Сравнительный_анализ"});
}

// One line of the table's 8-point text, report units.
double LineHeight()
{
    return Report::UnitFontMetrics(QFont(QStringLiteral("Arial"), 8)).height();
}

// A row holding `lines` lines of text: a line and the cell's 2 units, never
// below the design.
double RowOf(int lines)
{
    return std::max(kRow, lines * LineHeight() + 2);
}

int LinesOf(const QString &text, double width)
{
    return int(Report::LayoutText(QFont(QStringLiteral("Arial"), 8), width, Qt::TextWordWrap, text, false).size());
}

// The measurement table's rows by their number: the sheet (from 1), the
// row's top and height as its "№" cell has them.
struct TRow {
    int Sheet = 0;
    double Top = 0, Height = 0;
};
std::map<int, TRow> MeasurementRows(const Report::TPreparedPages &pages)
{
    std::map<int, TRow> rows;
    for (int s = 0; s < pages.GetCount(); ++s)
        for (const Report::TSheetItem &item : pages.Sheet(s).Items) {
            if (item.Kind != Report::TSheetItem::TextItem || std::abs(item.Rect.width() - kNumberWidth) > 0.01)
                continue;
            bool number = false;
            const int n = Report::ItemPlainText(item).toInt(&number);
            if (number && !rows.count(n))
                rows[n] = {s + 1, item.Rect.top(), item.Rect.height()};
        }
    return rows;
}

int RowsOnSheet(const std::map<int, TRow> &rows, int sheet)
{
    int count = 0;
    for (const auto &[n, row] : rows)
        count += row.Sheet == sheet;
    return count;
}

// A printed layout in short: for each sheet, where its texts, pictures,
// frames and lines stand (to a tenth of a unit), their texts left out (the
// print date and time change).
QStringList LayoutFingerprint(const Report::TPreparedPages &pages)
{
    QStringList sheets;
    for (int s = 0; s < pages.GetCount(); ++s) {
        QByteArray places;
        for (const Report::TSheetItem &item : pages.Sheet(s).Items) {
            const QRectF r = item.Kind == Report::TSheetItem::LineItem
                                 ? QRectF(item.LineGeometry.p1(), item.LineGeometry.p2())
                                 : item.Rect;
            places += QByteArray::number(int(item.Kind)) + ' ' + QByteArray::number(std::lround(r.x() * 10)) + ' ' +
                      QByteArray::number(std::lround(r.y() * 10)) + ' ' +
                      QByteArray::number(std::lround(r.width() * 10)) + ' ' +
                      QByteArray::number(std::lround(r.height() * 10)) + '\n';
        }
        sheets << QString::fromLatin1(QCryptographicHash::hash(places, QCryptographicHash::Md5).toHex().left(8));
    }
    return sheets;
}

} // namespace

// Ordinary comments of two lines on consecutive measurements, a comment of
// three lines after grown rows, and comments after one longer than a sheet:
// each row is as tall as its own comment, every sheet of the table as full
// as its rows' own heights make it.
TEST(PresPrintRows, EachMeasurementRowIsAsTallAsItsOwnComment)
{
    TestApp::EnsureApp();
    const QString two[6] = {QStringLiteral("Пациент отметил лёгкое головокружение сидя"),
                            QStringLiteral("Жалобы на головную боль в затылке после обеда"),
                            QStringLiteral("Принял эналаприл 10 мг, самочувствие хорошее"),
                            QStringLiteral("Измерение во время прогулки по парку, без жалоб"),
                            QStringLiteral("Поднимался по лестнице на третий этаж, одышка"),
                            QStringLiteral("Лёг отдыхать, сердцебиение прошло через 10 минут")};
    const QString three = QStringLiteral("Во время измерения разговаривал по телефону, волновался, потом ощутил "
                                         "слабость");
    for (const QString &t : two) {
        ASSERT_GE(t.size(), 42);
        ASSERT_LE(t.size(), 48);
        ASSERT_EQ(LinesOf(t, kCommentWidth), 2) << t.toStdString();
    }
    ASSERT_EQ(LinesOf(three, kCommentWidth), 3);
    // Hand-worked: the 8-point line is about 12.3 units, so two lines need
    // about 26.6, three about 38.9; a sheet's table body (297 mm less the
    // margins, 1046.9 units, less the page header's 40, the table heading's
    // 74 and the footer's 34: 898.9) holds 56 rows of 16.
    EXPECT_NEAR(RowOf(2), 26.6, 0.5);
    EXPECT_NEAR(RowOf(3), 38.9, 0.5);

    const struct {
        const char *Name;
        std::map<int, QString> Comments; // by measurement, from 0
        // Measurement numbers (from 1) and their rows' lines.
        std::vector<std::pair<int, int>> Expected;
        int FirstSheetRows;
    } cases[] = {
        {"no comments", {}, {{1, 1}, {4, 1}, {9, 1}, {56, 1}}, 56},
        {"six consecutive two-line comments",
         {{3, two[0]}, {4, two[1]}, {5, two[2]}, {6, two[3]}, {7, two[4]}, {8, two[5]}},
         {{3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 1}},
         // Six rows of 26.6 take 159.4 units; 46 rows of 16 fill the other 739.5.
         52},
        {"three lines after two grown rows",
         {{3, two[0]}, {4, two[1]}, {5, three}, {7, two[2]}},
         {{4, 2}, {5, 2}, {6, 3}, {7, 1}, {8, 2}, {9, 1}},
         // Three rows of 26.6 and one of 38.9 take 118.5; 48 rows of 16 fill the other 780.4.
         52},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto card = OpenCard(96, 900, c.Comments);
        std::vector<int> pairs;
        TPresPrintForm form(nullptr, pairs, Sections({"Таблица_измерений_АД", "Все_измерения"}), *card->Window);
        const auto rows = MeasurementRows(form.Report01()->PreviewPages());
        ASSERT_EQ(rows.size(), 96u);
        for (const auto &[number, lines] : c.Expected)
            EXPECT_NEAR(rows.at(number).Height, RowOf(lines), 0.01) << "measurement " << number;
        // Rows follow one another without a gap or an overlap.
        for (int n = 2; n <= 96; ++n)
            if (rows.at(n).Sheet == rows.at(n - 1).Sheet) {
                EXPECT_NEAR(rows.at(n).Top, rows.at(n - 1).Top + rows.at(n - 1).Height, 0.01) << n;
            }
        EXPECT_EQ(RowsOnSheet(rows, 1), c.FirstSheetRows);
        EXPECT_EQ(RowsOnSheet(rows, 2), 96 - c.FirstSheetRows);
    }

    // After a comment of 2,000 characters (69 lines: a row of 849 units,
    // whole on the next sheet) and one of 3,000 (103 lines, taller than a
    // sheet: it runs on), the commented rows keep their own height and
    // follow one another.
    for (const int length : {2000, 3000}) {
        SCOPED_TRACE(length);
        QString longText;
        for (int i = 0; longText.size() < length; ++i)
            longText += QStringLiteral("Запись дневника номер %1: самочувствие удовлетворительное. ").arg(i + 1);
        longText.truncate(length);
        const int lines = LinesOf(longText, kCommentWidth);
        std::map<int, QString> comments = {{4, longText}};
        for (int i = 5; i < 9; ++i)
            comments[i] = two[i - 5];
        auto card = OpenCard(96, 900, comments);
        std::vector<int> pairs;
        TPresPrintForm form(nullptr, pairs, Sections({"Таблица_измерений_АД", "Все_измерения"}), *card->Window);
        const Report::TPreparedPages &pages = form.Report01()->PreviewPages();
        const auto rows = MeasurementRows(pages);
        ASSERT_EQ(rows.size(), 96u);
        const bool runsOn = RowOf(lines) > 56 * kRow + 15;
        EXPECT_EQ(runsOn, length == 3000) << lines;
        if (runsOn) {
            EXPECT_GT(rows.at(6).Sheet, rows.at(5).Sheet);
        } else {
            EXPECT_EQ(rows.at(5).Sheet, 2);
            EXPECT_NEAR(rows.at(5).Height, RowOf(lines), 0.01);
            EXPECT_EQ(rows.at(6).Sheet, 2);
        }
        // Four rows of 26.6 take two sheets at the most, never one each.
        for (int n = 6; n <= 9; ++n)
            EXPECT_NEAR(rows.at(n).Height, RowOf(2), 0.01) << n;
        EXPECT_LE(rows.at(9).Sheet - rows.at(6).Sheet, 1);
        for (int n = 7; n <= 20; ++n)
            if (rows.at(n).Sheet == rows.at(n - 1).Sheet) {
                EXPECT_NEAR(rows.at(n).Top, rows.at(n - 1).Top + rows.at(n - 1).Height, 0.01) << n;
            }
        for (int n = 10; n <= 20; ++n)
            EXPECT_NEAR(rows.at(n).Height, kRow, 0.01) << n;
        // The whole comment reaches the paper, in order.
        QString printed;
        for (int s = 0; s < pages.GetCount(); ++s)
            for (const Report::TSheetItem &item : pages.Sheet(s).Items)
                if (item.Kind == Report::TSheetItem::TextItem && std::abs(item.Rect.width() - kCommentWidth) < 0.01 &&
                    longText.contains(Report::ItemPlainText(item).left(20)))
                    printed += Report::ItemPlainText(item);
        printed.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        EXPECT_EQ(printed, QString(longText).remove(QLatin1Char(' ')));
    }
}

// The week's card: the pressure-load tables' rows are each as tall as
// their own texts, and both tables stand on one sheet under their headings.
TEST(PresPrintRows, TheWeeksLoadTablesKeepTheirRowsAndTheirSheet)
{
    auto card = OpenCard(727, 7 * 24 * 3600 / 727);
    std::vector<int> pairs;
    TPresPrintForm form(nullptr, pairs, Sections({"Нагрузка_давлением"}), *card->Window);
    const Report::TPreparedPages &pages = form.Report01()->PreviewPages();
    const QString captions[2] = {QStringLiteral("Нагрузка повышенным давлением (эпизоды гипертонии):"),
                                 QStringLiteral("Нагрузка гипотензией:")};
    int captionSheet[2] = {-1, -1};
    // The cells by sheet and row top.
    std::map<std::pair<int, long>, std::vector<const Report::TSheetItem *>> cells;
    for (int s = 0; s < pages.GetCount(); ++s)
        for (const Report::TSheetItem &item : pages.Sheet(s).Items) {
            if (item.Kind != Report::TSheetItem::TextItem)
                continue;
            for (int t = 0; t < 2; ++t)
                if (Report::ItemPlainText(item) == captions[t])
                    captionSheet[t] = s;
            if (std::abs(item.Rect.width() - kLoadWidth) < 0.01)
                cells[{s, std::lround(item.Rect.top() * 100)}].push_back(&item);
        }
    ASSERT_GE(captionSheet[0], 0);
    EXPECT_EQ(captionSheet[1], captionSheet[0]);
    // Two tables of a heading row and ten rows each.
    ASSERT_EQ(cells.size(), 22u);
    int grown = 0;
    for (const auto &[place, row] : cells) {
        SCOPED_TRACE(Report::ItemPlainText(*row.front()).toStdString());
        EXPECT_EQ(place.first, captionSheet[0]);
        ASSERT_EQ(row.size(), 6u);
        const bool heading = row.front()->Font.bold();
        const QFontMetricsF metrics = Report::UnitFontMetrics(row.front()->Font);
        double need = heading ? 2 * kRow : kRow;
        for (const Report::TSheetItem *cell : row)
            need = std::max(need, metrics.height() * double(Report::LayoutText(cell->Font, cell->Rect.width(),
                                                                                 Qt::TextWordWrap, cell->Text,
                                                                                 cell->Html)
                                                                  .size()) +
                                      2);
        grown += need > (heading ? 2 * kRow : kRow);
        for (const Report::TSheetItem *cell : row)
            EXPECT_NEAR(cell->Rect.height(), need, 0.01);
    }
    // Some of the rows hold two lines (the case the rows grew for).
    EXPECT_GT(grown, 0);
}

// A patient's name longer than its line wraps at the size of every other
// value on the first sheet and pushes the rows below it down, as the
// address does; a short one keeps its one line.
TEST(PresPrintRows, ALongPatientNameWrapsLikeTheAddress)
{
    const QString name = QStringLiteral("Иванов-Петров-Сидоров Александр-Христофор Вильгельмович "
                                        "фон Штауффенберг-Мюнхгаузен-Задунайский");
    const QString address = QStringLiteral("Республика Дагестан, г. Махачкала, ул. Имама Шамиля, д. 117, корп. 3, "
                                           "кв. 248, подъезд 4, домофон 248, этаж 9");
    const struct {
        QString Name, Address;
        int MinLines, MaxLines; // of each
    } cases[] = {{QStringLiteral("Иванова Ёлка Петровна"), QStringLiteral("ул. Садовая, 5"), 1, 1},
                 // Lines of about 27 letters at 9 points in the value's 215 units.
                 {name, address, 4, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        auto card = OpenCard(24, 3600, {}, {{"Имя", c.Name.toStdString()}, {"Адрес", c.Address.toStdString()}});
        std::vector<int> pairs;
        TPresPrintForm form(nullptr, pairs, Sections({"Информация_о_карте", "Данные_о_пациенте"}), *card->Window);
        const Report::TSheet &sheet = form.Report01()->PreviewPages().Sheet(0);
        const Report::TSheetItem *items[2] = {nullptr, nullptr};
        const QString texts[2] = {c.Name, c.Address};
        for (const Report::TSheetItem &item : sheet.Items)
            for (int t = 0; t < 2; ++t)
                if (item.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(item) == texts[t])
                    items[t] = &item;
        ASSERT_TRUE(items[0] && items[1]);
        for (int t = 0; t < 2; ++t) {
            const Report::TSheetItem &item = *items[t];
            EXPECT_DOUBLE_EQ(item.Font.pointSizeF(), 9.0) << t;
            EXPECT_TRUE(item.Font.bold()) << t;
            const auto laid = Report::LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html);
            const int lines = int(laid.size());
            EXPECT_GE(lines, c.MinLines) << t;
            EXPECT_LE(lines, c.MaxLines) << t;
            for (const auto &line : laid)
                EXPECT_LE(line.Width, item.Rect.width() + 0.01) << t;
            // A line of 9 points and the cell's 2 units, never below the row.
            EXPECT_NEAR(item.Rect.height(),
                        std::max(17.0, Report::UnitFontMetrics(item.Font).height() * lines + 2), 0.01)
                << t;
            // The next row of labels starts under it.
            double next = 1e9;
            for (const Report::TSheetItem &other : sheet.Items)
                if (other.Kind == Report::TSheetItem::TextItem && other.Rect.top() > item.Rect.top() + 0.5 &&
                    std::abs(other.Rect.left() - items[0]->Rect.left() + 140) < 0.01)
                    next = std::min(next, other.Rect.top());
            EXPECT_NEAR(next, item.Rect.bottom(), 0.01) << t;
        }
    }
}

// Cards whose texts all fit their places print as the report is designed:
// every sheet of a day's and a week's report, all sections chosen, holds its
// texts, pictures, frames and lines where the report placed them before its
// rows could grow (the numbers were taken from that build).
TEST(PresPrintRows, CardsWhoseTextsFitKeepTheDesignedLayout)
{
    const struct {
        const char *Name;
        int Count, Seconds;
        QStringList Sheets;
    } cases[] = {
        {"a day, every 15 minutes", 96, 900, QStringList{
              QStringLiteral("4c1ef5c6"), QStringLiteral("600ca8ae"), QStringLiteral("33b091fe"), QStringLiteral("3d1c2c63"),
              QStringLiteral("67a2f725"), QStringLiteral("971c3067"), QStringLiteral("0e3a0a38"), QStringLiteral("45154815"),
              QStringLiteral("67f11e3b"), QStringLiteral("bcd29182"), QStringLiteral("fa634fe9"), QStringLiteral("044c8663"),
              QStringLiteral("808a758a"), QStringLiteral("3001a140"), QStringLiteral("1aaaa90e"), QStringLiteral("953c84c6"),
              QStringLiteral("f0103e53")}},
        {"a week, 727 measurements", 727, 7 * 24 * 3600 / 727, QStringList{
              QStringLiteral("4c1ef5c6"), QStringLiteral("9c4fbec1"), QStringLiteral("ea6f5643"), QStringLiteral("33b091fe"),
              QStringLiteral("3d1c2c63"), QStringLiteral("67a2f725"), QStringLiteral("971c3067"), QStringLiteral("971c3067"),
              QStringLiteral("971c3067"), QStringLiteral("971c3067"), QStringLiteral("971c3067"), QStringLiteral("971c3067"),
              QStringLiteral("971c3067"), QStringLiteral("971c3067"), QStringLiteral("971c3067"), QStringLiteral("971c3067"),
              QStringLiteral("971c3067"), QStringLiteral("971c3067"), QStringLiteral("1a86326b"), QStringLiteral("ac63f99e"),
              QStringLiteral("45154815"), QStringLiteral("67f11e3b"), QStringLiteral("bcd29182"), QStringLiteral("df68aef6"),
              QStringLiteral("044c8663"), QStringLiteral("808a758a"), QStringLiteral("3001a140"), QStringLiteral("1aaaa90e"),
              QStringLiteral("953c84c6"), QStringLiteral("f0103e53")}},
    };
    std::vector<int> pairs = {0x0001, 0x0102};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto card = OpenCard(c.Count, c.Seconds);
        TPresPrintForm form(nullptr, pairs, AllSections(), *card->Window);
        EXPECT_EQ(LayoutFingerprint(form.Report01()->PreviewPages()).join(QLatin1Char(' ')).toStdString(),
                  c.Sheets.join(QLatin1Char(' ')).toStdString());
    }
}

// Measurement tables of seeded lengths over one to four sheets, with
// comments short, of several lines (typed line breaks too) and longer than
// a sheet: every sheet the table takes begins with its heads, above all its
// rows; each measurement's row prints once, in order; every comment reaches
// the paper whole and in order; every word lies inside its cell and the
// paper.
TEST(PresPrintRows, EverySheetOfTheMeasurementTableBeginsWithItsHeads)
{
    TestApp::EnsureApp();
    const QString words[] = {QStringLiteral("головокружение"), QStringLiteral("принял"), QStringLiteral("эналаприл"),
                             QStringLiteral("10 мг,"), QStringLiteral("одышка"), QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"),
                             QStringLiteral("после"), QStringLiteral("лестницы.")};
    std::map<int, int> sheetsSeen;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const int count = 20 + int(random() % 160);
        // Every fourth table holds one comment longer than a sheet.
        const int huge = seed % 4 == 0 ? int(random() % unsigned(count)) : -1;
        std::map<int, QString> comments;
        for (int i = 0; i < count; ++i) {
            const unsigned kind = random() % 20;
            if (kind > 5 && i != huge)
                continue;
            const int length = i == huge ? 2500 + int(random() % 1000) : kind < 3 ? 40 + int(random() % 200) : 8;
            QString text = QStringLiteral("к%1:").arg(i + 1);
            while (text.size() < length)
                text += (random() % 7 == 0 ? QStringLiteral("\n") : QStringLiteral(" ")) + words[random() % std::size(words)];
            comments[i] = text;
        }
        auto card = OpenCard(count, 900, comments);
        std::vector<int> pairs;
        TPresPrintForm form(nullptr, pairs, Sections({"Таблица_измерений_АД", "Все_измерения"}), *card->Window);
        const Report::TPreparedPages &pages = form.Report01()->PreviewPages();
        const auto rows = MeasurementRows(pages);
        ASSERT_EQ(int(rows.size()), count);
        std::set<int> tableSheets;
        for (const auto &[n, row] : rows)
            tableSheets.insert(row.Sheet - 1);
        ++sheetsSeen[int(tableSheets.size())];
        QString printed;
        for (int s = 0; s < pages.GetCount(); ++s) {
            double headsBottom = -1, firstRow = 1e9;
            QStringList heads;
            int numbers = 0;
            for (const Report::TSheetItem &item : pages.Sheet(s).Items) {
                if (item.Kind != Report::TSheetItem::TextItem)
                    continue;
                const QString text = Report::ItemPlainText(item);
                if (item.TableHead) {
                    heads << text;
                    headsBottom = std::max(headsBottom, item.Rect.bottom());
                } else if (std::abs(item.Rect.width() - kNumberWidth) < 0.01 && text.toInt() > 0) {
                    firstRow = std::min(firstRow, item.Rect.top());
                    ++numbers;
                } else if (std::abs(item.Rect.width() - kCommentWidth) < 0.01) {
                    // A row without a comment shows "-".
                    if (text != QStringLiteral("-"))
                        printed += text;
                    firstRow = std::min(firstRow, item.Rect.top());
                }
            }
            if (!tableSheets.count(s) && firstRow > 1e8)
                continue;
            EXPECT_TRUE(heads.contains(QStringLiteral("№")) && heads.contains(QStringLiteral("Комментарий")))
                << "sheet " << s + 1 << ": " << heads.join(QLatin1Char('|')).toStdString();
            EXPECT_LE(headsBottom, firstRow + 0.01) << "sheet " << s + 1;
        }
        // Every row once: the numbers, each on one sheet, in order.
        int last = 0;
        for (const auto &[n, row] : rows) {
            EXPECT_EQ(n, last + 1);
            last = n;
        }
        QString all;
        for (const auto &[i, text] : comments)
            all += text;
        const auto squeeze = [](QString t) { return t.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')); };
        EXPECT_EQ(squeeze(printed).toStdString(), squeeze(all).toStdString());
        const QString pdf = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("table%1.pdf").arg(seed));
        QString error;
        ASSERT_TRUE(Report::ExportPdf(pages, pdf, {}, &error)) << error.toStdString();
        EXPECT_EQ(SheetOracle::Faults(pages, pdf).mid(0, 12).join(QLatin1Char('\n')).toStdString(), "");
    }
    for (const auto &[sheets, times] : sheetsSeen)
        std::printf("table of %d sheets: %d seeds\n", sheets, times);
    EXPECT_TRUE(sheetsSeen.count(1) && sheetsSeen.rbegin()->first >= 4);
}
