#include "MemoDraws.h"

#include "Common/CodePage.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

namespace MemoDraws {

namespace {

QList<char32_t> Points(QStringView text)
{
    QList<char32_t> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out << QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else {
            out << text[i].unicode();
        }
    }
    return out;
}

QString Unit(char32_t c)
{
    return QStringView(QChar::fromUcs4(c)).toString();
}

bool NonCharacter(char32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

bool Surrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Whether the store's file holds the character (XML 1.0's Char production;
// code page 1251's table; any character).
bool StoreHolds(char32_t c, TypedText::TStore store)
{
    switch (store) {
    case TypedText::TStore::Xml10:
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
               || (c >= 0x10000 && c <= 0x10FFFF);
    case TypedText::TStore::Cp1251: {
        unsigned char byte = 0;
        return c <= 0xFFFF && CodePage::CharToCp1251(QChar(char16_t(c)), byte);
    }
    default:
        return true;
    }
}

// A line end: the memo's own line break, in any store.
bool LineEnd(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2029;
}

bool Keeps(char32_t c, TypedText::TStore store)
{
    if (NonCharacter(c) || Surrogate(c))
        return false;
    if (c < 0x20 && c != '\t' && !LineEnd(c))
        return false;
    return LineEnd(c) || StoreHolds(c, store);
}

// The text as the memo holds it: each line end (CR LF as one) a line feed.
QString AsStored(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QChar(0x2029), QLatin1Char('\n'));
    return out;
}

// A key types it: no control (those are the editing keys), not a code point
// of the Basic Plane left unassigned (no key types one; the plain memo drops
// it), not a tab (it moves the focus).
bool Typeable(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    return !(c <= 0xFFFF && QChar::category(c) == QChar::Other_NotAssigned && !NonCharacter(c) && !Surrogate(c));
}

struct TRange {
    const char *Class;
    char32_t From, To;
    int Weight;
};

// Every plane and class.
const TRange kRanges[] = {
    {"ASCII", 0x20, 0x7E, 6},
    {"Cyrillic", 0x0410, 0x044F, 6},
    {"1251 signs", 0x2116, 0x2116, 1},       // №
    {"1251 signs", 0x20AC, 0x20AC, 1},       // €
    {"1251 signs", 0x00AB, 0x00BB, 1},       // « … »
    {"Latin", 0x00C0, 0x017F, 2},
    {"Greek", 0x0391, 0x03C9, 2},
    {"Hebrew", 0x05D0, 0x05EA, 1},
    {"Arabic", 0x0627, 0x064A, 1},
    {"CJK", 0x4E00, 0x9FFF, 1},
    {"C0 controls", 0x00, 0x1F, 3},
    {"line ends", 0x0A, 0x0A, 1},
    {"line ends", 0x0D, 0x0D, 1},
    {"DEL and C1 controls", 0x7F, 0x9F, 2},
    {"combining marks", 0x0300, 0x036F, 3},
    {"combining marks", 0x20D0, 0x20F0, 1},
    {"format characters", 0x200B, 0x200F, 2},
    {"format characters", 0x2060, 0x2064, 1},
    {"format characters", 0xFEFF, 0xFEFF, 1},
    {"format characters", 0x00AD, 0x00AD, 1},
    {"separators", 0x00A0, 0x00A0, 1},
    {"separators", 0x2028, 0x2029, 2},
    {"separators", 0x3000, 0x3000, 1},
    {"private use", 0xE000, 0xF8FF, 2},
    {"specials", 0xFFF9, 0xFFFD, 2},
    {"noncharacters", 0xFDD0, 0xFDEF, 3},
    {"surrogates", 0xD800, 0xDFFF, 3},
    {"unassigned", 0x0378, 0x0379, 1},
    {"unassigned", 0x2FE0, 0x2FEF, 1},
    {"plane 1", 0x1F300, 0x1F64F, 2},
    {"plane 1", 0x1D400, 0x1D4FF, 1},
    {"plane 1 marks", 0x1D165, 0x1D169, 1},
    {"plane 1", 0x10330, 0x1034A, 1},
    {"plane 2", 0x20000, 0x2A6DF, 1},
    {"plane 3", 0x30000, 0x3134A, 1},
    {"planes 4 to 13", 0x40000, 0xDFFFD, 2},
    {"plane 14 tags", 0xE0001, 0xE007F, 1},
    {"plane 14 selectors", 0xE0100, 0xE01EF, 1},
    {"planes 15 and 16", 0xF0000, 0x10FFFD, 2},
    {"plane noncharacters", 0x1FFFE, 0x10FFFF, 3},
};

char32_t DrawPoint(QRandomGenerator &random)
{
    int total = 0;
    for (const TRange &r : kRanges)
        total += r.Weight;
    int pick = int(random.bounded(total));
    for (const TRange &r : kRanges) {
        if (pick >= r.Weight) {
            pick -= r.Weight;
            continue;
        }
        if (r.From == 0x1FFFE) {
            // One of the two noncharacters that end each plane.
            const char32_t plane = 1 + random.bounded(16u);
            return (plane << 16) | 0xFFFE | random.bounded(2u);
        }
        char32_t c = r.From + char32_t(random.bounded(quint32(r.To - r.From + 1)));
        // The plane ends drawn apart.
        if ((c & 0xFFFE) == 0xFFFE && r.From > 0xFFFF)
            c -= 2;
        return c;
    }
    return 'x';
}

// UTF-8 that encodes each half of a surrogate pair on its own (CESU-8), as
// some programs put on the clipboard.
QByteArray Cesu(char32_t c)
{
    const char32_t v = c - 0x10000;
    QByteArray out;
    for (const char32_t half : {char32_t(0xD800 + (v >> 10)), char32_t(0xDC00 + (v & 0x3FF))}) {
        out += char(0xE0 | (half >> 12));
        out += char(0x80 | ((half >> 6) & 0x3F));
        out += char(0x80 | (half & 0x3F));
    }
    return out;
}

QString MimeText(const QByteArray &bytes)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/plain"), bytes);
    return mime.text();
}

} // namespace

QString TDraw::Name() const
{
    return QString::fromStdString(Codes(Text))
           + (Typed       ? QStringLiteral(" typed")
              : Committed ? QStringLiteral(" committed by an input method")
                          : QStringLiteral(" pasted"))
           + (Bytes.isEmpty() ? QString() : QStringLiteral(" as CESU-8 bytes"));
}

QList<TDraw> Draws(unsigned seed, int count)
{
    QList<TDraw> draws;
    QList<char32_t> nonCharacters;
    for (char32_t c = 0xFDD0; c <= 0xFDEF; ++c)
        nonCharacters << c;
    for (char32_t plane = 0; plane <= 16; ++plane)
        nonCharacters << ((plane << 16) | 0xFFFE) << ((plane << 16) | 0xFFFF);
    for (const char32_t c : nonCharacters) {
        draws << TDraw{QStringLiteral("J") + Unit(c) + QStringLiteral("K"), false, {}};
        draws << TDraw{Unit(c), true, {}};
    }
    QRandomGenerator random(seed);
    for (int n = 0; n < count; ++n) {
        if (n % 10 == 9) {
            // A character beyond the Basic Plane in CESU-8 between letters.
            const char32_t c = 0x10000 + char32_t(random.bounded(0x100000u));
            const QByteArray bytes = QByteArray("a") + Cesu(c) + QByteArray("b");
            draws << TDraw{MimeText(bytes), false, bytes};
            continue;
        }
        const bool typed = random.bounded(2) == 0;
        QString text;
        const int length = 1 + int(random.bounded(6));
        while (Points(text).size() < length) {
            const char32_t c = DrawPoint(random);
            if (typed && !Typeable(c))
                continue;
            // A surrogate drawn alone stays alone: not next to another half.
            if (Surrogate(c) && !text.isEmpty() && text.back().isSurrogate())
                continue;
            text += Unit(c);
        }
        // Some of the whole texts come from an input method.
        draws << TDraw{text, typed, {}, !typed && n % 3 == 0};
    }
    return draws;
}

TExpected Expected(const TDraw &draw, TypedText::TStore store)
{
    TExpected e;
    QList<char32_t> refused;
    QString kept;
    for (const char32_t c : Points(draw.Text)) {
        if (Keeps(c, store)) {
            kept += Unit(c);
            continue;
        }
        if (draw.Typed)
            e.Boxes << TypedText::RefusedText(QList<char32_t>{c});
        else if (!refused.contains(c))
            refused << c;
    }
    if (!refused.isEmpty()) {
        // A NUL is named first: its readers end the text there.
        if (refused.removeAll(0) > 0)
            refused.prepend(0);
        e.Boxes << TypedText::RefusedText(refused);
        return e;
    }
    e.Added = AsStored(kept);
    return e;
}

void Enter(QPlainTextEdit *memo, const TDraw &draw)
{
    memo->moveCursor(QTextCursor::End);
    if (draw.Typed) {
        for (const char32_t c : Points(draw.Text))
            QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, Unit(c), Qt::NoModifier);
        return;
    }
    if (draw.Committed) {
        QInputMethodEvent commit;
        commit.setCommitString(draw.Text);
        QCoreApplication::sendEvent(memo, &commit);
        return;
    }
    auto *mime = new QMimeData;
    if (draw.Bytes.isEmpty())
        mime->setText(draw.Text);
    else
        mime->setData(QStringLiteral("text/plain"), draw.Bytes);
    QApplication::clipboard()->setMimeData(mime);
    memo->paste();
}

std::string Codes(const QString &text)
{
    QStringList out;
    for (const char32_t c : Points(text))
        out << QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return out.join(QLatin1Char(' ')).toStdString();
}

} // namespace MemoDraws
