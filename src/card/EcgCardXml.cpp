// The card's side of the ".vorn" XML file: probe, load and save through the
// shared XML card unit.
#include "EcgCard.h"
#include "XmlCardFile.h"

// The card never raises: running out of memory on a huge file is just a file
// that cannot be read. What the probe parsed and decoded is kept for the load
// that follows it, so an open reads the card once.
bool TEcgCard::ProbeXmlCard(const QString &path)
{
    FXmlProbed.reset();
    try {
        auto card = std::make_shared<XmlCard::TLoadedCard>();
        if (!XmlCard::LoadFile(path, *card, FLastError))
            return false;
        FXmlProbed = std::move(card);
        FXmlProbedPath = path;
        return true;
    } catch (...) {
        return false;
    }
}

int TEcgCard::LoadXmlCard(const QString &path)
{
    FLastError.clear();
    std::shared_ptr<XmlCard::TLoadedCard> loaded;
    if (FXmlProbed && FXmlProbedPath == path)
        loaded = std::move(FXmlProbed);
    FXmlProbed.reset();
    try {
        if (!loaded) {
            loaded = std::make_shared<XmlCard::TLoadedCard>();
            if (!XmlCard::LoadFile(path, *loaded, FLastError))
                return 1;
        }
    } catch (...) {
        return 1;
    }
    // The XML reader has no date check of its own; a damaged start stamp in
    // the header must not turn into today's date on the next save.
    const QString stamp = CheckHeaderStart(loaded->Streams[StreamMain]);
    if (!stamp.isEmpty()) {
        FLastError = stamp;
        return 1;
    }
    for (int i = 0; i < StreamCount; ++i)
        FStreams[static_cast<size_t>(i)] = std::move(loaded->Streams[static_cast<size_t>(i)]);
    if (FinishLoad(path, loaded->FormatText) != 0)
        return 1;
    // Nothing in the header holds these two: keep them so that a save writes
    // them back instead of wiping them.
    if (!loaded->Phone.isEmpty())
        FInfo.append(QStringLiteral("Телефон=") + loaded->Phone);
    if (!loaded->EmergencyContact.isEmpty())
        FInfo.append(QStringLiteral("Экстренный_контакт=") + loaded->EmergencyContact);
    // The save writes from this document, never from the file, which may
    // have been replaced or deleted while the card was open.
    FXmlCard = std::move(loaded);
    return 0;
}

int TEcgCard::SaveXmlCard(const QString &path)
{
    FLastError.clear();
    if (!FXmlCard)
        return 1;
    BuildLegacyHeader();
    bool ok = false;
    try {
        ok = XmlCard::SaveFile(*FXmlCard, path.isEmpty() ? FFileName : path, FStreams[StreamMain],
                               FStreams[StreamReport], FStreams[StreamLabels],
                               [this](const QString &key) { return GetInfoValue(key); }, FLastError);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        return 1;
    FModified = false;
    return 0;
}
