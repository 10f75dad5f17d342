#include "PresVerifyMeasureCalc.h"

#include "bpdata/PresExam.h"

TVerifyMean AverageOfSix(const std::array<int, 6> &values, int add)
{
    long long sum = 0;
    int n = 0;
    for (int v : values) {
        if (v == 0)
            continue;
        sum += v + add;
        ++n;
    }
    TVerifyMean result;
    if (n == 0)
        return result;
    result.Empty = false;
    const long long q = sum / n, rem = sum % n;
    result.Mean = int(q + (rem > n / 2 ? 1 : 0));
    return result;
}

TVerifyMean MeanDifference(const TVerifyMean &doctor, const TVerifyMean &device)
{
    TVerifyMean result;
    if (doctor.Empty || device.Empty)
        return result;
    result.Empty = false;
    result.Mean = doctor.Mean - device.Mean;
    return result;
}

QStringList VerifyMeasureItems(const TPresExam &exam)
{
    QStringList items{QStringLiteral("Не указано")};
    int n = 0;
    for (const auto &r : exam.RecordList) {
        if (r->Kind != adrMeasurement)
            continue;
        const TAdDataRecord &d = r->Data;
        const QString osc = d.Error != 0 ? QStringLiteral("-/-")
                                         : QString::number(OscSadC(d)) + QLatin1Char('/') + QString::number(OscDadC(d));
        const QString kor = d.KorError != 0
                                ? QStringLiteral("-/-")
                                : QString::number(KorSadC(d)) + QLatin1Char('/') + QString::number(KorDadC(d));
        items << QStringLiteral("#%1: %2 (%3)").arg(++n).arg(osc, kor);
    }
    return items;
}

TVerifyDeviceValues VerifyDeviceValues(const TAdExamRecord &record)
{
    const TAdDataRecord &d = record.Data;
    TVerifyDeviceValues v;
    if (d.Error == 0) {
        v.OscSad = OscSadC(d);
        v.OscDad = OscDadC(d);
    }
    if (d.KorError == 0) {
        v.KorSad = KorSadC(d);
        v.KorDad = KorDadC(d);
    }
    return v;
}
