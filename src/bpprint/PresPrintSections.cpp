/*
 * Links the chooser's rows to saved-mask bits and to keys of the report's section list, and
 * converts saved settings text to numbers and back. BuildPresSectionList walks the row table
 * beside the caller's states by index and fills the list; IsPresSectionChosen then tests a key for
 * a non-empty value, so both sides depend on the same key spelling. The two parsers turn what is
 * not a number into 0 instead of failing. Only the two constant tables outlive a call, each built
 * on first use.
 */
#include "PresPrintSections.h"

#include "bpdata/PresExam.h"
#include "bpstats/PresValueList.h"

const std::vector<TPresSectionRow> &PresSectionRows()
{
    // Row order is a contract: callers pass their states by position in this table, so a row
    // inserted here shifts the state of those after it.
    static const std::vector<TPresSectionRow> rows = {
        {"CheckBox01", "Информация о карте", 0, "Информация_о_карте", nullptr},
        {"CheckBox01a", "Данные о пациенте", 1, "Данные_о_пациенте", "CheckBox01"},
        {"CheckBox01b", "Данные о исследовании", 2, "Данные_о_исследовании", "CheckBox01"},
        {"CheckBox01c", "Результаты мониторирования", 3, "Результаты_мониторирования", "CheckBox01"},
        {"CheckBox01d", "Данные о аппаратуре", 4, "Данные_о_аппаратуре", "CheckBox01"},
        {"CheckBox01e", "Данные о клинике", 5, "Данные_о_клинике", "CheckBox01"},
        {"CheckBox01f", "График исследования АД", 6, "График_исследования", "CheckBox01"},
        {"CheckBox01g", "Параметры анализа", 7, "Параметры_анализа", "CheckBox01"},
        {"CheckBox07", "Статистика по исследованию", 8, "Статистика_по_исследованию", nullptr},
        {"CheckBox08", "Статистика по спец интервалам", 9, "Статистика_по_спец_интервалам", nullptr},
        {"CheckBox09", "Заключение врача", 10, "Заключение_врача", nullptr},
        {"CheckBox10", "Таблица измерений АД", 11, "Таблица_измерений_АД", nullptr},
        {"RadioButton01", "Все измерения", 12, "Все_измерения", "CheckBox10"},
        {"RadioButton02", "Только участвующие в анализе", -1, "Только_участвующие_в_анализе", "CheckBox10"},
        {"CheckBox11", "Диаграммы измерений АД", 13, "Диаграммы_измерений_АД", nullptr},
        {"CheckBox12", "Гистограммы измерений АД", 14, "Гистограммы_измерений_АД", nullptr},
        {"CheckBox13", "Ночное снижение и утренняя динамика", 15, "Ночное_снижение_и_утренняя_динамика", nullptr},
        {"CheckBox14", "Нагрузка давлением", 16, "Нагрузка_давлением", nullptr},
        {"CheckBox15", "Хронобиологический анализ", 17, "Хронобиологический_анализ", nullptr},
        {"CheckBox16", "Корреляционный анализ", 18, "Корреляционный_анализ", nullptr},
        {"CheckBox17", "Анализ феномена \"Белого халата\"", 19, "Белый_халат", nullptr},
        {"CheckBox18", "Сравнительный анализ", 20, "Сравнительный_анализ", nullptr},
    };
    return rows;
}

bool IsPresTopSection(const TPresSectionRow &row)
{
    return row.Parent == nullptr;
}

const QStringList &PresCorrParamNames()
{
    static const QStringList names = {QStringLiteral("САД"), QStringLiteral("ДАД"), QStringLiteral("СрАД"),
                                      QStringLiteral("ПАД"), QStringLiteral("ЧП"),  QStringLiteral("ИДП")};
    return names;
}

namespace {

int NumberOrZero(const QString &item)
{
    bool ok = false;
    // The whole trimmed item must be a number that fits an int: " 5 " gives 5, while "5x", an
    // empty item or an overflow gives 0.
    const int value = item.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

int ParsePresPrintMainConfig(const QString &text)
{
    return NumberOrZero(text.section(QLatin1Char(','), 0, 0));
}

std::array<int, 6> ParsePresPrintCorrConfig(const QString &text)
{
    // Starts as six zeros, so "3,,x" yields 3,0,0,0,0,0; items past the sixth are ignored.
    std::array<int, 6> rows{};
    const QStringList items = text.split(QLatin1Char(','));
    for (int i = 0; i < 6 && i < items.size(); ++i)
        rows[size_t(i)] = NumberOrZero(items[i]);
    return rows;
}

QString FormatPresPrintCorrConfig(const std::array<int, 6> &rows)
{
    QStringList items;
    for (int row : rows)
        items << QString::number(row);
    return items.join(QLatin1Char(','));
}

QString PresAnalysisTypeText(const TPresExam &exam)
{
    int bits = 0;
    for (const auto &record : exam.RecordList) {
        if (!TPresExam::IsMeasurement(record.get()) || !record->IsSuccessful())
            continue;
        const int mode = record->AnalyseMode;
        // The bits gather over the records: oscillometric alone leaves 1, Korotkoff alone 2, both
        // together 1 | 2 = 3. A record of any other mode counts as combined by itself. With no
        // successful measurement bits stays 0 and the default text is returned.
        bits |= mode == adamOscillometric ? 1 : mode == adamKorotkoff ? 2 : 3;
    }
    switch (bits) {
    case 1:
        return QStringLiteral("(Анализ произведен по данным осциллометрии)");
    case 2:
        return QStringLiteral("(Анализ произведен по аускультативным данным)");
    case 3:
        return QStringLiteral("(Анализ произведен по комбинированным данным)");
    default:
        return QStringLiteral("(Анализ не проводился: нет достоверных данных)");
    }
}

void BuildPresSectionList(const QString &cardFormat, const std::vector<TPresSectionState> &rows,
                          const QString &analysisType, TPresValueList &list)
{
    list.Clear();
    list.SetValue(QStringLiteral("Тип_карты"), cardFormat);
    const auto &table = PresSectionRows();
    for (size_t i = 0; i < table.size(); ++i) {
        // A row without a state, because the caller's vector is shorter than the table, counts as
        // off, and so does a checked but disabled one.
        const bool on = i < rows.size() && rows[i].Checked && rows[i].Enabled;
        list.SetValue(QString::fromUtf8(table[i].Key), on ? QStringLiteral("1") : QString());
        // Compares the text of the control name, since equal literals need not share an address.
        if (QLatin1String(table[i].Control) == QLatin1String("RadioButton02"))
            list.SetValue(QStringLiteral("Тип_анализа"), analysisType);
    }
}

bool IsPresSectionChosen(const TPresValueList &list, const QString &key)
{
    return !list.Value(key).isEmpty();
}
