/*
 * Chooses the Russian report sentences that say whether blood-pressure data was corrected, by an
 * expert's edits to measurement records or by control-measurement corrections in the analysis
 * parameters.
 */
#include "PresCorrectionTexts.h"

#include "PresAnalyseParams.h"

bool HasExpertCorrections(const TAdRecordList &records)
{
    // Edited events don't count, and an empty list gives false.
    for (const auto &r : records)
        if (r->Kind == adrMeasurement && r->IsEdited())
            return true;
    return false;
}

QString ExpertCorrectionText(const TAdRecordList &records)
{
    return ExpertCorrectionText(HasExpertCorrections(records));
}

QString ExpertCorrectionText(bool corrected)
{
    return corrected ? QStringLiteral("Проведена экспертная коррекция данных АД")
                     : QStringLiteral("Экспертная коррекция данных АД не проводилась");
}

// One nonzero correction, oscillometric or Korotkoff, is enough.
QString ControlCorrectionText(const TPresAnalyseParams &params)
{
    return params.OscCorrection != 0 || params.KorCorrection != 0
               ? QStringLiteral("Проведена корректировка по результатам контрольных измерений")
               : QStringLiteral("Корректировка по результатам контрольных измерений не проводилась");
}
