// A save in place writes only over the files the card read (or last wrote).
// Between the load and the save the card's files may have been deleted,
// replaced by another patient's card, rewritten by another workstation or
// turned into a link; the card finds out which before it writes, for both
// formats alike.
#include "EcgCard.h"

#include "CardRecording.h"
#include "Common/AtomicSave.h"

#include <QFileInfo>

namespace {

// Nothing may stand at any file of a card saved beside under `mainPath`:
// the files of a legacy set, and the recording that goes with the card.
bool BesideFree(const QString &mainPath, bool legacy)
{
    if (legacy)
        for (int i = 1; i < TEcgCard::StreamCount; ++i)
            if (AtomicSave::EntryExists(TEcgCard::LegacyStreamPath(mainPath, i)))
                return false;
    return CardRecording::Present(mainPath).isEmpty();
}

} // namespace

void TEcgCard::SaveFailed(const QString &failedPath, const QString &cause)
{
    FLastSave.FailedPath = failedPath;
    FLastSave.Cause = cause;
    FLastError = AtomicSave::CannotCreateText(failedPath, cause);
}

int TEcgCard::SaveInPlace()
{
    const bool legacy = FFormatText == QLatin1String(LegacyFormatText);
    const size_t expected = legacy ? size_t(StreamCount) : 1;
    // A card that knows nothing of its files (never the case after a load)
    // treats whatever stands there as another file.
    if (FFiles.size() != expected) {
        FFiles.clear();
        for (size_t i = 0; i < expected; ++i) {
            const QString name = legacy ? LegacyStreamPath(FFileName, int(i)) : FFileName;
            FFiles.emplace_back(AtomicSave::SaveTarget(name), FileIdentity::TFileIdentity{});
        }
    }
    const QString known = FFiles.front().first;
    FLastSave.CardPath = FFileName;

    std::vector<std::pair<QString, int>> files; // legacy: target and stream
    QString main = known;
    FLastSave.Verdict = CardSaveGuard::Check(FFiles);
    switch (FLastSave.Verdict.Decision) {
    case CardSaveGuard::TDecision::Save:
        FLastSave.Kind = TSaveKind::InPlace;
        // The recorder's streams are never changed by the window: only the
        // header, the conclusion and the labels are written back.
        if (legacy)
            for (int i : {int(StreamMain), int(StreamReport), int(StreamLabels)})
                files.emplace_back(FFiles[size_t(i)].first, i);
        break;
    case CardSaveGuard::TDecision::SaveWhole:
        // Some or all of the files are gone: the whole card goes back, never
        // a set of which only three files exist.
        FLastSave.Kind = TSaveKind::Whole;
        if (legacy)
            for (int i = 0; i < StreamCount; ++i)
                files.emplace_back(FFiles[size_t(i)].first, i);
        break;
    case CardSaveGuard::TDecision::SaveBeside: {
        FLastSave.Kind = TSaveKind::Beside;
        QString cause;
        main = CardSaveGuard::BesideName(
            known, &cause, [legacy](const QString &candidate) { return BesideFree(candidate, legacy); });
        if (main.isEmpty()) {
            SaveFailed(known, CardSaveGuard::BesideFailure(FLastSave.Verdict, cause));
            return 1;
        }
        // The copy holds the files the card has: those it was read from and
        // those it holds data for now, never an empty file for a sibling
        // that only appeared beside it meanwhile.
        if (legacy)
            for (int i = 0; i < StreamCount; ++i)
                if (i == StreamMain || FFiles[size_t(i)].second.Known || !FStreams[i].isEmpty())
                    files.emplace_back(LegacyStreamPath(main, i), i);
        break;
    }
    }
    FLastSave.SavedPath = main;
    if ((legacy ? SaveLegacyFiles(files) : SaveXmlFile(main)) != 0)
        return 1;

    // From now on the card's files are the ones just written; after a save
    // beside, the card lives in its new file.
    std::vector<QString> written;
    if (FLastSave.Kind == TSaveKind::Beside) {
        FFileName = main;
        for (size_t i = 0; i < expected; ++i)
            written.push_back(legacy ? LegacyStreamPath(main, int(i)) : main);
    } else {
        for (const auto &file : FFiles)
            written.push_back(file.first);
    }
    FFiles = CardSaveGuard::TakeIdentity(written);
    return 0;
}
