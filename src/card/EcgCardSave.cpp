// A save in place writes only over the files the card read (or last wrote).
// Between the load and the save the card's files may have been deleted,
// replaced by another patient's card, rewritten by another workstation or
// turned into a link; the card finds out which before it writes, for both
// formats alike.
#include "EcgCard.h"

#include "Common/AtomicSave.h"

#include <QFileInfo>

namespace {

// Nothing may stand at any file of a legacy set saved under `mainPath`.
bool LegacySetFree(const QString &mainPath)
{
    for (int i = 0; i < TEcgCard::StreamCount; ++i) {
        const QFileInfo info(TEcgCard::LegacyStreamPath(mainPath, i));
        if (info.exists() || info.isSymLink())
            return false;
    }
    return true;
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
        main = CardSaveGuard::BesideName(known, &cause, legacy ? LegacySetFree : std::function<bool(const QString &)>());
        if (main.isEmpty()) {
            SaveFailed(known, CardSaveGuard::BesideFailure(FLastSave.Verdict, cause));
            return 1;
        }
        if (legacy)
            for (int i = 0; i < StreamCount; ++i)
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
