#include "PrintedText.h"

#include "TestPaths.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace PrintedText {

QString LongWordsText()
{
    QString link = QStringLiteral("https://example.org/archive/");
    for (int i = 0; link.size() < 300; ++i)
        link += QStringLiteral("holter-%1/").arg(i, 3, 10, QLatin1Char('0'));
    link.truncate(300);
    QString number;
    for (int i = 0; i < 200; ++i)
        number += QChar('0' + (i * 7 + i / 10) % 10);
    QString word;
    for (int i = 0; i < 300; ++i)
        word += QChar(0x0430 + (i * 5 + i / 32) % 32);
    // Enough of them to fill the conclusion's sheet and run on to the next.
    QStringList records;
    for (int i = 1; i <= 7; ++i)
        records << QStringLiteral("Запись %1 по ссылке ").arg(i) + link + QStringLiteral(" номер ") + number +
                       QStringLiteral("\nслово ") + word + QStringLiteral(" конец.\nСАД\t120\tДАД\t80");
    return records.join(QLatin1Char('\n'));
}

QString Squeezed(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).remove(blanks);
}

std::vector<TArea> AreasOf(const Report::TPreparedPages &pages, const QString &text)
{
    const QString whole = Squeezed(text);
    std::vector<TArea> out;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            if (item.Kind != Report::TSheetItem::TextItem)
                continue;
            const QString own = Squeezed(Report::ItemPlainText(item));
            if (own.size() >= 16 && whole.contains(own))
                out.push_back({i, QRectF(item.Rect.topLeft() * 0.75, item.Rect.size() * 0.75)});
        }
    return out;
}

QString TextInside(const std::vector<OfficeRender::TWord> &words, const std::vector<TArea> &areas, double slack)
{
    QString out;
    for (const OfficeRender::TWord &w : words)
        for (const TArea &a : areas)
            if (a.Page == w.Page && a.Box.adjusted(-slack, -slack, slack, slack).contains(w.Box)) {
                out += w.Text;
                break;
            }
    return out;
}

std::vector<TArea> AsWideAsThePage(std::vector<TArea> areas, double pageWidth)
{
    for (TArea &a : areas) {
        a.Box.setLeft(0);
        a.Box.setRight(pageWidth);
    }
    return areas;
}

std::vector<TArea> RunningOnToTheRight(std::vector<TArea> areas, double pageWidth, double points)
{
    for (TArea &a : areas)
        a.Box.setRight(std::min(pageWidth, a.Box.right() + points));
    return areas;
}

QStringList HiddenEnds(const QString &pdf, const std::vector<OfficeRender::TWord> &words,
                       const std::vector<TArea> &areas, double slack)
{
    constexpr int kDpi = 144;
    constexpr double kScale = kDpi / 72.0;
    QStringList hidden;
    std::map<int, QImage> pages;
    for (const OfficeRender::TWord &w : words) {
        const bool inside = std::any_of(areas.begin(), areas.end(), [&](const TArea &a) {
            return a.Page == w.Page && a.Box.adjusted(-slack, -slack, slack, slack).contains(w.Box);
        });
        if (!inside)
            continue;
        auto page = pages.find(w.Page);
        if (page == pages.end()) {
            const QString prefix = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("page"));
            QProcess draw;
            draw.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"),
                                                    QStringLiteral("-f"), QString::number(w.Page + 1), QStringLiteral("-l"),
                                                    QString::number(w.Page + 1), QStringLiteral("-singlefile"),
                                                    QStringLiteral("-png"), pdf, prefix});
            draw.waitForFinished(60000);
            page = pages.emplace(w.Page, QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8))
                       .first;
        }
        const QImage &image = page->second;
        // The word's last character (as wide as its characters are on
        // average, two points at least), over the word's height.
        const double last = std::max(2.0, w.Box.width() / std::max<qsizetype>(1, w.Text.size()));
        const QRect end = QRectF(QPointF((w.Box.right() - last) * kScale, w.Box.top() * kScale),
                                 QPointF(w.Box.right() * kScale, w.Box.bottom() * kScale))
                              .toAlignedRect()
                              .intersected(image.rect());
        bool ink = false;
        for (int y = end.top(); y <= end.bottom() && !ink; ++y)
            for (int x = end.left(); x <= end.right() && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 128;
        if (!ink)
            hidden << w.Text;
    }
    return hidden;
}

const OfficeRender::TWord *FindWord(const std::vector<OfficeRender::TWord> &words, int page, const QString &text)
{
    for (const OfficeRender::TWord &w : words)
        if (w.Page == page && w.Text == text)
            return &w;
    return nullptr;
}

} // namespace PrintedText
