/*
 * Turns the settings of one card into named texts for the conclusion. SetConclusionValues reads
 * the header, the analysis parameters and the record list and writes each text into the value list
 * under a fixed key; coded fields go through the PresInfoItems lists, and times and intervals
 * through the formatting helpers.
 */
#include "PresConclusionValues.h"

#include "PresInfoItems.h"
#include "bpdata/PresCardNodes.h"
#include "bpdata/PresCorrectionTexts.h"

QString FormatIntervalMinutes(int minutes)
{
    const int h = minutes / 60;
    const int m = minutes % 60;
    if (h == 0 && m == 0)
        return {};
    if (h == 0)
        return QString::number(m) + QStringLiteral(" мин.");
    if (m == 0)
        return QString::number(h) + QStringLiteral(" ч.");
    return QString::number(h) + QStringLiteral(" ч. ") + QString::number(m) + QStringLiteral(" мин.");
}

void SetConclusionValues(const TPresCardDocument &card, TPresValueList &v)
{
    using namespace PresInfoItems;
    const TPresCardHeader &h = card.Header;
    const TPresAnalyseParams &p = card.AnalyseParams;
    v.SetValue(QStringLiteral("exam_method"), Text(ExamMethod(), h.ExamMethod));
    v.SetValue(QStringLiteral("exam_sleep_quality"), Text(SleepQuality(), h.SleepQuality));
    v.SetValue(QStringLiteral("dev_name"), h.DeviceName);
    v.SetValue(QStringLiteral("dev_serial"), h.DeviceSerial);
    v.SetValue(QStringLiteral("dev_sw_version"), h.DeviceSwVersion);
    v.SetValue(QStringLiteral("dev_hw_version"), h.DeviceHwVersion);
    // Day and night share their two boundaries: the day ends where NightBegin stands and the night
    // ends where DayBegin stands, so only two times are stored for four keys.
    v.SetValue(QStringLiteral("exam_day_begin"), FormatTimeOfDay(p.DayBegin));
    v.SetValue(QStringLiteral("exam_day_end"), FormatTimeOfDay(p.NightBegin));
    v.SetValue(QStringLiteral("exam_day_interval"), FormatIntervalMinutes(p.DayInterval));
    v.SetValue(QStringLiteral("exam_night_begin"), FormatTimeOfDay(p.NightBegin));
    v.SetValue(QStringLiteral("exam_night_end"), FormatTimeOfDay(p.DayBegin));
    v.SetValue(QStringLiteral("exam_night_interval"), FormatIntervalMinutes(p.NightInterval));
    for (int k = 0; k < 8; ++k) {
        const TPresSpecInterval &s = p.SpecIntervals[k];
        // Equal begin and end mark a slot that is not in use, and no key is written for it. The
        // numbers in the keys follow the slot, not the count of slots used: with only k = 0 and k
        // = 2 filled, the keys start with exam_spec1_ and exam_spec3_.
        if (MinuteOfDay(s.Begin) == MinuteOfDay(s.End))
            continue;
        const QString stem = QStringLiteral("exam_spec%1_").arg(k + 1);
        v.SetValue(stem + QStringLiteral("begin"), FormatTimeOfDay(s.Begin));
        v.SetValue(stem + QStringLiteral("end"), FormatTimeOfDay(s.End));
        v.SetValue(stem + QStringLiteral("interval"), FormatIntervalMinutes(s.Interval));
    }
    v.SetValue(QStringLiteral("exam_cuff_size"), Text(CuffSize(), h.CuffSize));
    v.SetValue(QStringLiteral("exam_hand"), Text(Hand(), h.Hand));
    v.SetValue(QStringLiteral("exam_stat_verify_exist"), ControlCorrectionText(p));
    v.SetValue(QStringLiteral("exam_stat_modify_exist"), ExpertCorrectionText(card.RecordList));
}
