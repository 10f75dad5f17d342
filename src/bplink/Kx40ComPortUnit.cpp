/*
 * Formats an integer through QString::number, so negative values keep their minus sign.
 */
#include "Kx40ComPortUnit.h"

QString IntToText(int value)
{
    return QString::number(value);
}
