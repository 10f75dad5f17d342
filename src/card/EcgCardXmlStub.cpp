// Placeholder for the XML card file until its own unit lands: no file is
// accepted as an XML card, and loading or saving one fails.
#include "EcgCard.h"

bool TEcgCard::ProbeXmlCard(const QString &)
{
    return false;
}

int TEcgCard::LoadXmlCard(const QString &)
{
    return 1;
}

int TEcgCard::SaveXmlCard(const QString &)
{
    return 1;
}
