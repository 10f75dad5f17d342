/*
 * Turns the error codes of failed measurements into Russian labels and sentences, and flattens a
 * record's comment into one line. The card format selects one of two code tables, and that one
 * choice decides both the letter of the label and the sentence after it. Codes outside a table,
 * gaps inside it and unknown formats end in the same fallback sentence, so the text part is not
 * left empty.
 */
#include "PresErrorText.h"

#include "AdExamRecord.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The string is built on the first call and lives until the program ends, which keeps the returned
// reference valid.
const QString &UnknownError()
{
    static const QString text = QStringLiteral("Неизвестная ошибка");
    return text;
}

// A null entry marks a code without a text. `size` must equal the length of the array, because the
// pointer no longer carries it; for the kx40 table codes -1, 3 and 20 all give the fallback.
QString TableText(const char *const *table, int size, int code)
{
    if (code < 0 || code >= size || !table[code])
        return UnknownError();
    return QString::fromUtf8(table[code]);
}

// The order matters: the values index the letter array in GetMeasurementErrorCode, so a new format
// needs a letter at the same place.
enum TErrorTable { etKx40, etRt22m, etNone };

TErrorTable TableOf(const QString &cardFormat)
{
    if (cardFormat == QLatin1String("kx40"))
        return etKx40;
    if (cardFormat == QLatin1String("rt22m"))
        return etRt22m;
    return etNone;
}

// Trimmed "at both ends (spaces and all control characters)", as the string
// list of the card's comment trims: everything up to the space.
QString TrimControls(const QString &line)
{
    // `e` stands one past the last kept character. The test b < e stops both loops on a line of
    // blanks only, which then gives an empty string. Blanks between words stay, and so does a
    // no-break space, whose code is above 0x20.
    int b = 0, e = int(line.size());
    while (b < e && line[b].unicode() <= 0x20)
        ++b;
    while (e > b && line[e - 1].unicode() <= 0x20)
        --e;
    return line.mid(b, e - b);
}

} // namespace

QString GetKx40ErrorText(int code)
{
    // Codes 7 and 14 are distinct recorder states that read the same.
    static const char *const texts[20] = {nullptr,
                                          "Сбой при измерении",
                                          "Ошибка при самопроверке прибора",
                                          nullptr,
                                          "Батарея разряжена",
                                          "Измерение отменено",
                                          "Манжета незакреплена",
                                          "Утечка воздуха",
                                          "Ошибка измерения",
                                          "Сигнал слишком слабый",
                                          "Превышен диапазон измерения",
                                          "Слишком много движения при измерении",
                                          "Давление превысило допустимый предел",
                                          "Сигнал слишком сильный",
                                          "Утечка воздуха",
                                          "Ошибка в работе прибора",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "Превышено время измерения"};
    return TableText(texts, 20, code);
}

// The numbers mean other things than in the kx40 table: 12 is a flat battery here and excess
// pressure there, so a code must not be looked up without its format.
QString GetRt22mErrorText(int code)
{
    // 20 marks a method that was not carried out; the card reader also stores
    // it for every measurement without a Korotkoff result.
    static const char *const texts[21] = {nullptr,
                                          "Измерение отменено",
                                          "Трубка пережата",
                                          "Манжета отсоединена",
                                          "Слишком много движения при измерении",
                                          "Сбой пневмосистемы",
                                          "Ошибка анализа при измерении",
                                          "Не найдена систола",
                                          "Не найдена диастола",
                                          "Превышено время измерения",
                                          "Сбой при измерении",
                                          "Сигнал слишком слабый",
                                          "Батарея разряжена",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "Измерение по методу не проводилось"};
    return TableText(texts, 21, code);
}

QString GetMeasurementErrorCode(const QString &cardFormat, int code)
{
    // One letter for each TErrorTable value, in the order of the enum; X stands for a format
    // without a table.
    static const char kLetters[] = {'A', 'B', 'X'};
    QString text = QStringLiteral("Ошибка ") + QLatin1Char(kLetters[TableOf(cardFormat)]);
    // Pads one-digit codes to two places: 7 reads "07", while 19 and 123 stay as they are.
    if (code < 10)
        text += QLatin1Char('0');
    return text + QString::number(code);
}

QString GetMeasurementErrorText(const QString &cardFormat, int code)
{
    // Format "kx40" with code 7 gives "Ошибка A07: Утечка воздуха"; an unknown format with code 5
    // gives "Ошибка X05: Неизвестная ошибка".
    QString text = GetMeasurementErrorCode(cardFormat, code) + QStringLiteral(": ");
    switch (TableOf(cardFormat)) {
    case etKx40: return text + GetKx40ErrorText(code);
    case etRt22m: return text + GetRt22mErrorText(code);
    case etNone: break;
    }
    return text + UnknownError();
}

QString GetRecordCommentText(const TAdExamRecord &record)
{
    // The pair stands first so that it matches as one break. Taken as two it would only add an
    // empty line, which is dropped below.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList parts;
    for (const QString &line : record.Comment.split(lineBreak)) {
        // Emptiness is tested after trimming, so a line of tabs leaves no double blank in the
        // result: "  a", "" and " b " join to "a b".
        const QString t = TrimControls(line);
        if (!t.isEmpty())
            parts << t;
    }
    return parts.join(QLatin1Char(' '));
}
