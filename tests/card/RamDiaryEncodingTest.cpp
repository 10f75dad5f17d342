// The diary beside a dump, generated rather than chosen: every length the
// form reads, in each script a diary is written in, clean and with 1251
// bytes another editor put anywhere into it, with and without a mark. Each
// fills the fields in its own script or is told; none is garbled untold.
#include "card/RamDump.h"
#include "TestPaths.h"

#include "Common/CodePage.h"

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <random>

namespace {

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// What a diary's lines are made of, in one script.
struct TScript {
    const char *Name;
    bool Cp1251; // written by the recorder software, else UTF-8
    QStringList Surnames, Names, Sexes, Events;
};

QStringList Words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

const TScript &Script(int i)
{
    static const TScript scripts[] = {
        {"UTF-8 Cyrillic", false, Words("Семёнова|Щербаков|Ёлкин|Юсупова|Иванов|Чернышёв|Гайдамак|Шевчук"),
         Words("Ольга|Пётр|Илья|Наталья|Фёдор|Ксения|Олесь|Ярослав"), Words("м|Мужской|Женский|ж"),
         Words("Прогулка|Лёг спать|Приём лекарства|Боль в груди|Одышка при подъёме|Завтрак, кофе|"
               "Сердцебиение «как обычно»|Тренировка — 20 мин")},
        {"UTF-8 Latin", false, Words("Müller|Łukasiewicz|Dvořák|Pérez|Øberg|SSmith-Jäger|Nuñez|Gonçalves"),
         Words("José|Zoë|Ångström|Agnès|Žofie|Iñigo|Søren|Małgorzata"), Words("m|f|male|female"),
         Words("walk|café|naïve nap|Frühstück|dîner à deux|chest pain|déjà vu|siesta")},
        {"UTF-8 Greek", false, Words("Παπαδόπουλος|Νικολάου|Γεωργίου|Οικονόμου|Καραγιάννης|Βλάχου|Ζαχαρίου|Δημητρίου"),
         Words("Γιώργος|Ελένη|Κώστας|Μαρία|Δημήτρης|Σοφία|Αθανάσιος|Ευαγγελία"), Words("m|f|Άνδρας|Γυναίκα"),
         Words("περίπατος|ύπνος|πόνος στο στήθος|πρωινό|φάρμακο|δύσπνοια|καφές|γυμναστική")},
        {"UTF-8 Armenian", false, Words("Պետրոսյան|Գրիգորյան|Հովհաննիսյան|Սարգսյան|Մկրտչյան|Ավետիսյան|Խաչատրյան|Կարապետյան"),
         Words("Արամ|Անահիտ|Գայանե|Տիգրան|Նարեկ|Լուսինե|Արմեն|Սոնա"), Words("m|f|արական|իգական"),
         Words("զբոսանք|քուն|ցավ կրծքում|նախաճաշ|դեղ|հևոց|սուրճ|մարզում")},
        // Capitals before "Ё", "ё" or "№" form characters of UTF-8: the names
        // hold such pairs among bytes that form none.
        {"1251", true, Words("ЛЁВИН|ПЁТРОВ|ФЁДОРОВА|СЁМИН|Семёнова|ГЁТЕ|ДЁМИНА|Щукин"),
         Words("Её|ЛЁНЯ|Фёкла|ПЁТР|Ольга|Р№|Пётр|Алёна"), Words("м|Мужской|Женский|ж"),
         Words("Прогулка|Лёг спать|Приём лекарства|Боль в груди|ЕЁ ПРИЁМ|Завтрак|Сердцебиение «как обычно»|Р№5 — 20 мин")},
        // Such pairs alone among ASCII: the whole diary is valid UTF-8 too.
        {"1251, valid UTF-8", true, Words("ЛЁ|НЁ|КЁ ПЁ|ХЁ|ЕЁ|ГЁ|ДЁ|СЁ"), Words("Её|Р№|ЛЁ|ГЁ|ЖЁ|ЗЁ|ДЁ|Ann"),
         Words("m|f|M|F"), Words("walk|sleep 8h|coffee|pain Р№2|ЛЁ ЛЁ|Её|run|nap")},
    };
    return scripts[i];
}
constexpr int kScripts = 6;

enum class TStray { None, One, OneALine, HalfTheBytes };
const char *StrayName(TStray s)
{
    switch (s) {
    case TStray::None: return "no stray byte";
    case TStray::One: return "one stray byte";
    case TStray::OneALine: return "a stray byte in every line";
    case TStray::HalfTheBytes: return "half the bytes stray";
    }
    return "";
}

// The lines of a diary `count` lines long: the patient where the form reads
// it, the day's events after.
QStringList DiaryLines(const TScript &s, int count, std::mt19937 &rng)
{
    auto pick = [&](const QStringList &from) { return from[int(rng() % from.size())]; };
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        switch (i) {
        case 0: lines << QStringLiteral("VORN %1").arg(rng() % 1000); break;
        case 1: lines << pick(s.Surnames); break;
        case 2: lines << pick(s.Names); break;
        case 3: lines << (rng() % 2 ? pick(s.Names) : QString()); break;
        case 4: lines << pick(s.Sexes); break;
        case 5: lines << QString::number(18 + rng() % 70); break;
        case 6: lines << QString::number(150 + rng() % 50); break;
        case 7: lines << QString::number(50 + rng() % 60); break;
        case 10: lines << QStringLiteral("%1-%2/2026").arg(pick(s.Surnames).left(1)).arg(rng() % 900); break;
        case 12: lines << QStringLiteral("%1.03.2026 %2:15").arg(1 + rng() % 28).arg(rng() % 24, 2, 10, QLatin1Char('0')); break;
        default:
            lines << QStringLiteral("%1:%2 %3").arg(rng() % 24, 2, 10, QLatin1Char('0')).arg(rng() % 60, 2, 10, QLatin1Char('0'))
                         .arg(pick(s.Events));
        }
    }
    return lines;
}

// A byte another editor wrote in 1251: any but 0x98, which has no character
// there.
char StrayByte(std::mt19937 &rng)
{
    for (;;) {
        const uchar b = uchar(0x80 + rng() % 0x80);
        if (b != 0x98)
            return char(b);
    }
}

// The strays put into the bytes at random places, inside characters too.
QByteArray WithStrays(QByteArray bytes, TStray stray, std::mt19937 &rng)
{
    switch (stray) {
    case TStray::None:
        break;
    case TStray::One:
        bytes.insert(qsizetype(rng() % (bytes.size() + 1)), StrayByte(rng));
        break;
    case TStray::OneALine: {
        QByteArray out;
        for (QByteArray line : bytes.split('\n')) {
            if (!out.isEmpty())
                out += '\n';
            // Before the line's "\r", or at its very end.
            const qsizetype room = line.endsWith('\r') ? line.size() - 1 : line.size();
            line.insert(qsizetype(rng() % (room + 1)), StrayByte(rng));
            out += line;
        }
        bytes = out;
        break;
    }
    case TStray::HalfTheBytes:
        for (qsizetype n = bytes.size(); n > 0; --n)
            bytes.insert(qsizetype(rng() % (bytes.size() + 1)), StrayByte(rng));
        break;
    }
    return bytes;
}

// The first byte that begins no UTF-8 character, and how many such bytes
// there are, by Qt's own decoder a character at a time.
struct TBadBytes {
    qsizetype First = -1;
    qsizetype Count = 0;
    bool Wide = false; // a character of more than one byte
};

TBadBytes BadUtf8Bytes(const QByteArray &b)
{
    TBadBytes bad;
    for (qsizetype i = 0; i < b.size();) {
        const uchar c = uchar(b[i]);
        const int len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len > 0 && i + len <= b.size()) {
            QStringDecoder one(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            const QString s = one(b.mid(i, len));
            if (!one.hasError() && (s.size() == 1 || (s.size() == 2 && s.at(0).isHighSurrogate()))) {
                bad.Wide = bad.Wide || len > 1;
                i += len;
                continue;
            }
        }
        if (bad.First < 0)
            bad.First = i;
        ++bad.Count;
        ++i;
    }
    return bad;
}

// The line of byte `at` as an editor counts it (from 1; "\r\n", "\n" and a
// lone "\r" each end one).
int EditorLine(const QByteArray &b, qsizetype at)
{
    int line = 1;
    for (qsizetype i = 0; i < at; ++i)
        line += b[i] == '\n' || (b[i] == '\r' && b[i + 1] != '\n');
    return line;
}

// The lines an editor shows of a text (a stray byte may stand between "\r"
// and "\n", or after the last line's break).
QStringList EditorLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList Padded(QStringList lines)
{
    while (lines.size() < kRamDiaryLines)
        lines << QString();
    return lines;
}

} // namespace

// Every length from 3 lines to the form's 105 × no stray byte, one, one in
// every line, half the bytes (1251 bytes, anywhere, inside characters too) ×
// UTF-8 Cyrillic, Latin, Greek and Armenian and 1251 (with capitals whose
// next letter makes a UTF-8 character, and made of such pairs alone) × with
// and without a mark (1251 has none). What the reader does is decided by the
// bytes, so each diary is held to what it is:
// - UTF-8 without a byte outside it: its lines as written, without a word;
// - UTF-8 with such bytes: refused, naming the first such byte and its line
//   (with how many there are), its fields left empty;
// - 1251, stray bytes and all (they are 1251 too): its lines as written;
//   where every byte also forms UTF-8, a notice may say it was read as 1251.
// Never lines other than those written without a word.
TEST(RamDiaryEncoding, EveryGeneratedDiaryFillsItsOwnScriptOrIsTold)
{
    const QString dir = TestPaths::ScratchDir();
    std::mt19937 rng(20261218);
    int told = 0, filled = 0, noticed = 0, neither = 0;
    for (int script = 0; script < kScripts; ++script) {
        const TScript &s = Script(script);
        for (const bool marked : {false, true}) {
            if (marked && s.Cp1251)
                continue;
            for (const TStray stray : {TStray::None, TStray::One, TStray::OneALine, TStray::HalfTheBytes}) {
                for (int count = 3; count <= kRamDiaryLines; ++count) {
                    const QStringList lines = DiaryLines(s, count, rng);
                    const QString breakAfter = rng() % 2 ? QStringLiteral("\r\n") : QStringLiteral("\n");
                    const QString text = lines.join(breakAfter) + breakAfter;
                    const QByteArray body = WithStrays(s.Cp1251 ? CodePage::ToCp1251(text) : text.toUtf8(), stray, rng);
                    const QByteArray mark = marked ? QByteArray("\xEF\xBB\xBF") : QByteArray();
                    // A new file each time: ext4 writes a file out when
                    // one is truncated over it, which would take seconds.
                    const QString name = dir + QStringLiteral("/d%1").arg(told + filled);
                    const QString txt = name + QStringLiteral(".txt");
                    ASSERT_TRUE(WriteFile(txt, mark + body));
                    const TRamDiary diary = LoadRamDiary(name + QStringLiteral(".ram"));
                    QFile::remove(txt);
                    SCOPED_TRACE(testing::Message() << s.Name << (marked ? ", marked, " : ", ") << StrayName(stray) << ", "
                                                    << count << " lines");
                    // Built only when a check fails.
                    auto shown = [&] {
                        return body.toHex(' ').toStdString() + "\n" + diary.Error.toStdString() + diary.Notice.toStdString() + "\n"
                               + diary.Lines.join(u'|').toStdString();
                    };
                    ASSERT_TRUE(diary.Exists);
                    EXPECT_FALSE(diary.Head);
                    const TBadBytes bad = BadUtf8Bytes(body);
                    // The bytes as the one who wrote them meant them: 1251
                    // alone, or ASCII and 1251, is 1251; UTF-8 is UTF-8 only
                    // when no byte lies outside it.
                    const bool own1251 = s.Cp1251 || (!bad.Wide && !marked);
                    const QStringList written = own1251        ? EditorLines(CodePage::FromCp1251(body))
                                                : bad.Count == 0 ? EditorLines(QString::fromUtf8(body))
                                                                 : QStringList();
                    if (!diary.Error.isEmpty()) {
                        // Told: bytes outside UTF-8, the first of them named.
                        // 1251 as the recorder software writes it is never
                        // refused; 1251 with bytes strewn inside its words
                        // may read as UTF-8 as plainly, and be told.
                        EXPECT_TRUE(!own1251 || stray != TStray::None) << shown();
                        ASSERT_GT(bad.Count, 0) << shown();
                        // As UTF-8 but for those bytes, or as neither (its 1251
                        // reading no text either), naming the same byte.
                        const QString head = QStringLiteral("Невозможно прочитать дневник пациента:\n") + txt + QLatin1Char('\n');
                        const QString line = QString::number(EditorLine(body, bad.First));
                        const QString byte = QString::number(uchar(body[bad.First]), 16).toUpper();
                        QString utf8But = QStringLiteral("файл в кодировке UTF-8, но в строке %1 байт 0x%2 в ней недопустим").arg(line, byte);
                        if (bad.Count > 1)
                            utf8But += QStringLiteral(" (всего таких байтов: %1)").arg(bad.Count);
                        const QString saveAs = QStringLiteral("сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова");
                        if (diary.Error.startsWith(head + QStringLiteral("файл в кодировке UTF-8"))) {
                            EXPECT_EQ(diary.Error, head + utf8But + QStringLiteral("\nИсправьте эту строку, ") + saveAs) << shown();
                        } else {
                            EXPECT_TRUE(diary.Error.startsWith(head + QStringLiteral("файл не читается ни в кодировке 1251, ни в UTF-8: в строке ")))
                                << shown();
                            EXPECT_TRUE(diary.Error.endsWith(QStringLiteral("а в строке %1 байт 0x%2 недопустим в UTF-8\nИсправьте эти строки, ")
                                                                 .arg(line, byte)
                                                             + saveAs))
                                << shown();
                            ++neither;
                        }
                        EXPECT_TRUE(diary.Lines.isEmpty());
                        ++told;
                        continue;
                    }
                    // Filled: in its own script, as written.
                    ASSERT_FALSE(written.isEmpty()) << "UTF-8 with bytes outside it, filled untold: " << shown();
                    EXPECT_EQ(diary.Lines, Padded(written)) << shown() << "\n" << written.join(u'|').toStdString();
                    // A notice only where the bytes are text both ways.
                    if (!diary.Notice.isEmpty()) {
                        EXPECT_TRUE(own1251 && bad.Count == 0 && bad.Wide) << shown();
                        EXPECT_TRUE(diary.Notice.startsWith(QStringLiteral("Дневник пациента прочитан в кодировке 1251, "
                                                                           "хотя читается и в UTF-8 (строка ")));
                        ++noticed;
                    }
                    ++filled;
                }
            }
        }
    }
    // The table holds each outcome, not one.
    EXPECT_GT(told, 1000);
    EXPECT_GT(filled, 1000);
    EXPECT_GT(noticed, 0);
}
