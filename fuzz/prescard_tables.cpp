// A blood-pressure card from outside bytes, as the card window shows it: the
// reader, then the automatic rejection, the statistics table with its report
// values, the measurement-table texts and the conclusion values. Card values
// of any size must give texts, never overflow or read outside a record.
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresRejection.h"
#include "bpstats/PresStatisticTable.h"
#include "bpview/PresConclusionValues.h"
#include "bpview/PresExamTableText.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz-prescard-tables-%1.bpm").arg(qint64(getpid()));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TPresCardDocument card;
    if (!card.LoadPresCard(path))
        return 0;
    ApplyAutoRejection(card);
    TPresStatTable table;
    TPresValueList printValues, conclusionValues;
    FillStatisticTable(card, table, printValues, conclusionValues);
    TStringMatrix text;
    FillExamTableText(card, card.CardFormat, card.HasKorotkoffData, text);
    SetConclusionValues(card, conclusionValues);
    return 0;
}
