#include "Cp1251Validator.h"

#include "CodePage.h"

QValidator::State TCp1251Validator::validate(QString &input, int &) const
{
    return CodePage::FitsCp1251(input) ? Acceptable : Invalid;
}
