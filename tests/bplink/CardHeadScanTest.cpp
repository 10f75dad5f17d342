// The chooser's look at a file's first bytes: which files show a card's root
// and which exam the card holds, whatever comes before and between, and the
// same answer however the bytes arrive.
#include "bplink/CardHeadScan.h"

#include "Common/CodePage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

using CardHeadScan::TKind;

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

QByteArray Utf8(const char *text) { return QByteArray(text); }

// The card heads a chooser meets: the program's own, a card in code page
// 1251, markup asides before and inside the root, and files that are no card.
struct TCase {
    const char *What;
    QByteArray Bytes;
    TKind Kind;
};

QList<TCase> Cases()
{
    const QByteArray cp1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                              + CodePage::ToCp1251(QStringLiteral("<Карта><Инфо_о_карте/><Исследование_давления>"));
    return {
        {"ecg card", kDecl + Utf8("<Карта>\n  <Инфо_о_карте><Дата_создания>01-01-2026</Дата_создания></Инфо_о_карте>\n"
                                  "  <Инфо_о_пациенте><Имя>Иванов</Имя></Инфо_о_пациенте>\n"
                                  "  <Исследование_экг Формат=\"VORN\" Тип=\"1\" Версия=\"2.0\">"),
         TKind::Ecg},
        {"pres card in cp1251", cp1251, TKind::Pres},
        {"byte-order mark, comment and document type first",
         "\xEF\xBB\xBF" + kDecl + Utf8("<!-- выгрузка --><!DOCTYPE Карта [<!ENTITY a \"x>y\">]>\n<Карта><Исследование_экг>"),
         TKind::Ecg},
        {"exam names in a comment, CDATA and an attribute do not count",
         kDecl + Utf8("<Карта><!-- <Исследование_экг> --><Инфо_о_пациенте note=\"<Исследование_экг/>\">"
                      "<![CDATA[<Исследование_экг>]]></Инфо_о_пациенте><Исследование_давления>"),
         TKind::Pres},
        {"exam below the root's children", kDecl + Utf8("<Карта><Архив><Исследование_экг/></Архив></Карта>"), TKind::NoCard},
        {"self-closing children are skipped", kDecl + Utf8("<Карта><Инфо_о_карте a='/>'/><Исследование_экг/>"), TKind::Ecg},
        {"another root", kDecl + Utf8("<Выгрузка><Карта><Исследование_экг>"), TKind::NoCard},
        {"empty root", kDecl + Utf8("<Карта/>"), TKind::NoCard},
        {"text before the root", kDecl + Utf8("Карта <Карта><Исследование_экг>"), TKind::NoCard},
        {"zeros after the declaration", kDecl + QByteArray(64, '\0'), TKind::NoCard},
        {"root closed without an exam", kDecl + Utf8("<Карта><Инфо_о_карте/></Карта>"), TKind::NoCard},
        {"cut in the middle", kDecl + Utf8("<Карта><Инфо_о_пациенте><Имя>Ива"), TKind::NoCard},
    };
}

} // namespace

TEST(CardHeadScan, TellsTheRootAndTheExamWhateverComesBeforeAndBetween)
{
    for (const TCase &c : Cases()) {
        CardHeadScan::TState state;
        EXPECT_EQ(CardHeadScan::Scan(c.Bytes, true, state), c.Kind) << c.What;
    }
}

// As from a share: a byte more each time, then the end.
TEST(CardHeadScan, BytesArrivingOneByOneGiveTheSameAnswer)
{
    for (const TCase &c : Cases()) {
        CardHeadScan::TState state;
        TKind kind = TKind::NeedMore;
        for (qsizetype n = 0; n <= c.Bytes.size() && kind == TKind::NeedMore; ++n) {
            kind = CardHeadScan::Scan(QByteArrayView(c.Bytes).first(n), false, state);
            ASSERT_LE(state.Pos, n) << c.What;
        }
        if (kind == TKind::NeedMore)
            kind = CardHeadScan::Scan(c.Bytes, true, state);
        EXPECT_EQ(kind, c.Kind) << c.What;
    }
}
