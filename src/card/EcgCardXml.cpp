// The card's side of the ".vorn" XML file: probe, load and save through the
// shared XML card unit.
#include "EcgCard.h"
#include "XmlCardFile.h"

#include "Common/AtomicSave.h"
#include "Common/CodePage.h"

// The card never raises: running out of memory on a huge file is just a file
// that cannot be read. What the probe parsed and decoded is kept for the load
// that follows it, so an open reads the card once.
bool TEcgCard::ProbeXmlCard(const QString &path)
{
    FXmlProbed.reset();
    FXmlProbedFiles.clear();
    try {
        auto card = std::make_shared<XmlCard::TLoadedCard>();
        if (!XmlCard::LoadFile(path, *card, FLastError))
            return false;
        FXmlProbedFiles = ReadFiles(path, *card);
        FXmlProbed = std::move(card);
        FXmlProbedPath = path;
        return true;
    } catch (...) {
        return false;
    }
}

CardSaveGuard::TCardFiles TEcgCard::ReadFiles(const QString &path, const XmlCard::TLoadedCard &card)
{
    // The identity of the bytes parsed: a file changed after they were read
    // is another file at save time, never one the card would write over.
    return {{AtomicSave::SaveTarget(path), card.Identity}};
}

int TEcgCard::LoadXmlCard(const QString &path)
{
    FLastError.clear();
    std::shared_ptr<XmlCard::TLoadedCard> loaded;
    CardSaveGuard::TCardFiles files;
    if (FXmlProbed && FXmlProbedPath == path) {
        loaded = std::move(FXmlProbed);
        files = std::move(FXmlProbedFiles);
    }
    FXmlProbed.reset();
    FXmlProbedFiles.clear();
    try {
        if (!loaded) {
            loaded = std::make_shared<XmlCard::TLoadedCard>();
            if (!XmlCard::LoadFile(path, *loaded, FLastError))
                return 1;
            files = ReadFiles(path, *loaded);
        }
    } catch (...) {
        return 1;
    }
    return AdoptXmlCard(path, std::move(loaded), std::move(files));
}

int TEcgCard::LoadXmlCardBytes(const QString &path, QByteArray bytes, bool headerOnly)
{
    // A card never loaded is clear already (its constructor cleared it, and
    // a failed load clears what it filled); clearing costs a listing of a
    // big folder as much as its checks.
    if (FLoaded)
        ClearCard();
    FUseRrn = false;
    auto loaded = std::make_shared<XmlCard::TLoadedCard>();
    try {
        if (!XmlCard::LoadBytes(std::move(bytes), *loaded, FLastError))
            return 1;
    } catch (...) {
        return 1;
    }
    return AdoptXmlCard(path, std::move(loaded), {}, headerOnly);
}

int TEcgCard::AdoptXmlCard(const QString &path, std::shared_ptr<XmlCard::TLoadedCard> loaded,
                           CardSaveGuard::TCardFiles files, bool headerOnly)
{
    // The XML reader has no date check of its own; a damaged start stamp in
    // the header must not turn into today's date on the next save.
    const QString stamp = CheckHeaderStart(loaded->Streams[StreamMain]);
    if (!stamp.isEmpty()) {
        FLastError = stamp;
        return 1;
    }
    for (int i = 0; i < StreamCount; ++i)
        FStreams[static_cast<size_t>(i)] = std::move(loaded->Streams[static_cast<size_t>(i)]);
    if (FinishLoad(path, loaded->FormatText, headerOnly) != 0)
        return 1;
    // Nothing in the header holds these two: keep them so that a save writes
    // them back instead of wiping them.
    if (!loaded->Phone.isEmpty())
        FInfo.append(QStringLiteral("Телефон=") + loaded->Phone);
    if (!loaded->EmergencyContact.isEmpty())
        FInfo.append(QStringLiteral("Экстренный_контакт=") + loaded->EmergencyContact);
    // The header keeps the name and the address in the DOS code page, "?"
    // for what it cannot hold; the patient copy keeps them as typed. It is
    // taken while it still says what the header says.
    for (const auto &[key, typed] : {std::pair{QStringLiteral("Имя"), loaded->Name},
                                     std::pair{QStringLiteral("Адрес"), loaded->Address}}) {
        const QString prefix = key + QLatin1Char('=');
        for (QString &line : FInfo)
            if (line.startsWith(prefix) && !typed.trimmed().isEmpty()
                && CodePage::FromCp866(CodePage::ToCp866(typed.trimmed())).startsWith(line.mid(prefix.size())))
                line = prefix + typed.trimmed();
    }
    // The exam's measurement id, where the card holds one: its recording is
    // told by it (CardRecording::ExamId).
    if (loaded->MeasurementId)
        FInfo.append(QString::fromUtf8(XmlCard::MeasurementIdElement) + QLatin1Char('=')
                     + XmlCard::MeasurementIdText(*loaded->MeasurementId));
    // The save writes from this document, never from the file, which may
    // have been replaced or deleted while the card was open.
    FXmlCard = std::move(loaded);
    FFiles = std::move(files);
    return 0;
}
