#include "PresPageText.h"

#include "bpdata/PresCardNodes.h"

#include <QLocale>

QString PresFixedText(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

QString PresTimeText(double dateTime)
{
    return FormatTimeOfDay(dateTime);
}
