// A save in place writes only over the files the card read (or last wrote).
// Between the load and the save the card's files may have been deleted,
// replaced by another patient's card, rewritten by another workstation or
// turned into a link; the card finds out which before it writes, for both
// formats alike.
#include "EcgCard.h"

#include "CardRecording.h"
#include "Common/AtomicSave.h"
#include "Common/StoppableSave.h"
#include "platform/SweepWait.h"
#include "XmlCardFile.h"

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

TEcgCard::TSaveJob TEcgCard::PrepareSave(const QString &path)
{
    TSaveJob job;
    const bool legacy = FLoaded && FFormatText == QLatin1String(LegacyFormatText);
    const bool xml = FLoaded && FFormatText == QLatin1String(XmlFormatText);
    if (!legacy && !xml)
        return job;
    FLastError.clear();
    FLastSave = {};
    if (legacy ? !Header() : !FXmlCard)
        return job;
    BuildLegacyHeader();
    job.Legacy = legacy;
    job.Path = path;
    job.FileName = FFileName;
    job.Files = FFiles;
    if (legacy) {
        job.Streams = FStreams;
    } else {
        try {
            job.Built = XmlCard::BuildFileBytes(*FXmlCard, FStreams[StreamMain], FStreams[StreamReport],
                                                FStreams[StreamLabels],
                                                [this](const QString &key) { return GetInfoValue(key); },
                                                job.XmlBytes, job.BuildError);
        } catch (...) {
            job.Built = false;
        }
    }
    job.Ready = true;
    return job;
}

namespace {

void Failed(TEcgCard::TSaveOutcome &out, const QString &failedPath, const QString &cause)
{
    out.Report.FailedPath = failedPath;
    out.Report.Cause = cause;
    out.LastError = AtomicSave::CannotCreateText(failedPath, cause);
}

// Writes the job's files (legacy: target and stream) or its XML file at
// `target`; false with the outcome's failure told.
bool WriteJobFiles(const TEcgCard::TSaveJob &job, const std::vector<std::pair<QString, int>> &files,
                   const QString &target, const std::function<bool()> &beforePlace, AtomicSave::TUnderLock *lock,
                   TEcgCard::TSaveOutcome &out)
{
    if (!job.Built) {
        // A document that could not be built says so in its own words.
        Failed(out, target, QString());
        if (!job.BuildError.isEmpty())
            out.LastError = job.BuildError;
        return false;
    }
    // A set's files are replaced as one: a failure anywhere, even part-way
    // through the renames, leaves the old card set on disk as it was.
    bool stopped = false;
    const std::function<bool()> lastWord = beforePlace ? std::function<bool()>([&] {
        stopped = !beforePlace();
        return !stopped;
    })
                                                       : std::function<bool()>();
    QString failed = target, cause;
    bool ok = false;
    if (job.Legacy) {
        AtomicSave::TFileSet set;
        for (const auto &[name, stream] : files)
            set.emplace_back(name, job.Streams[size_t(stream)]);
        ok = StoppableSave::WriteFiles(set, &failed, &cause, lastWord, lock);
    } else {
        ok = StoppableSave::WriteFile(target, job.XmlBytes, &cause, lastWord, lock);
    }
    if (stopped || (lock && lock->Stopped)) {
        out.Abandoned = true;
        return false;
    }
    // Given up with nothing made: the caller decides anew.
    if (lock && lock->Changed)
        return false;
    if (!ok)
        Failed(out, failed, cause);
    return ok;
}

} // namespace

TEcgCard::TSaveOutcome TEcgCard::WriteSave(const TSaveJob &job, const std::function<bool()> &beforePlace,
                                           const std::function<bool()> &goOn,
                                           const std::function<void(const QString &)> &waiting)
{
    TSaveOutcome out;
    if (!job.Ready)
        return out;
    // A card a sweep is putting right is written once it is done: its files
    // are looked at and replaced as they then stand.
    for (const QString &path : {job.FileName, job.Path})
        if (!path.isEmpty()
            && !SweepWait::UntilSettled(path, goOn, [&waiting, &path] {
                   if (waiting)
                       waiting(SweepWait::WaitText(path));
               })) {
            out.Abandoned = true;
            return out;
        }
    // What a wait for the card's lock is for: another program's sweep of
    // the card, or its save.
    const auto lockWaiting = [&waiting](const QString &card) {
        return [&waiting, card](bool sweep) {
            if (waiting)
                waiting(SweepWait::WaitText(card, sweep));
        };
    };
    const bool legacy = job.Legacy;
    if (!job.Path.isEmpty()) {
        // A copy under another name is a whole card set of its own.
        out.Report = {TSaveKind::Copy, job.FileName, job.Path, {}, {}, {}};
        std::vector<std::pair<QString, int>> files;
        if (legacy)
            for (int i = 0; i < StreamCount; ++i)
                files.emplace_back(LegacyStreamPath(job.Path, i), i);
        AtomicSave::TUnderLock lock{AtomicSave::SaveTarget(job.Path), {}, goOn, lockWaiting(job.Path)};
        if (WriteJobFiles(job, files, job.Path, beforePlace, &lock, out))
            out.Result = 0;
        return out;
    }

    const size_t expected = legacy ? size_t(StreamCount) : 1;
    CardSaveGuard::TCardFiles known = job.Files;
    // A card that knows nothing of its files (never the case after a load)
    // treats whatever stands there as another file.
    if (known.size() != expected) {
        known.clear();
        for (size_t i = 0; i < expected; ++i) {
            const QString name = legacy ? LegacyStreamPath(job.FileName, int(i)) : job.FileName;
            known.emplace_back(AtomicSave::SaveTarget(name), FileIdentity::TFileIdentity{});
        }
    }
    const QString knownMain = known.front().first;
    out.Report.CardPath = job.FileName;

    std::vector<std::pair<QString, int>> files; // legacy: target and stream
    QString main = knownMain;
    // Decided by the card's files as they stand, and looked at again under
    // the card's lock: a file another program put in place meanwhile (its
    // save, or a sweep that finished a save cut off) is decided anew.
    for (;;) {
        files.clear();
        main = knownMain;
        const QByteArray stamp = CardSaveGuard::Stamp(known);
        out.Report.Verdict = CardSaveGuard::Check(known);
        switch (out.Report.Verdict.Decision) {
        case CardSaveGuard::TDecision::Save:
            out.Report.Kind = TSaveKind::InPlace;
            // The recorder's streams are never changed by the window: only the
            // header, the conclusion and the labels are written back.
            if (legacy)
                for (int i : {int(StreamMain), int(StreamReport), int(StreamLabels)})
                    files.emplace_back(known[size_t(i)].first, i);
            break;
        case CardSaveGuard::TDecision::SaveWhole:
            // Some or all of the files are gone: the whole card goes back, never
            // a set of which only three files exist.
            out.Report.Kind = TSaveKind::Whole;
            if (legacy)
                for (int i = 0; i < StreamCount; ++i)
                    files.emplace_back(known[size_t(i)].first, i);
            break;
        case CardSaveGuard::TDecision::SaveBeside: {
            out.Report.Kind = TSaveKind::Beside;
            QString cause;
            main = CardSaveGuard::BesideName(
                knownMain, &cause, [legacy](const QString &candidate) { return BesideFree(candidate, legacy); });
            if (main.isEmpty()) {
                Failed(out, knownMain, CardSaveGuard::BesideFailure(out.Report.Verdict, cause));
                return out;
            }
            // The copy holds the files the card has: those it was read from and
            // those it holds data for now, never an empty file for a sibling
            // that only appeared beside it meanwhile.
            if (legacy)
                for (int i = 0; i < StreamCount; ++i)
                    if (i == StreamMain || known[size_t(i)].second.Known || !job.Streams[size_t(i)].isEmpty())
                        files.emplace_back(LegacyStreamPath(main, i), i);
            break;
        }
        }
        out.Report.SavedPath = main;
        // Told before a byte of the card beside is written: a start after a
        // kill may find its new file whole and put it in place, and then tells
        // what was to follow it.
        if (out.Report.Kind == TSaveKind::Beside && job.BesidePlacing)
            job.BesidePlacing(main);
        // A save beside takes a new name only where none stands: it replaces
        // nothing, and the card's lock is not its.
        const CardSaveGuard::TVerdict decided = out.Report.Verdict;
        AtomicSave::TUnderLock lock{knownMain,
                                    [&] { return CardSaveGuard::StillHolds(known, stamp, decided); }, goOn,
                                    lockWaiting(job.FileName)};
        if (WriteJobFiles(job, files, main, beforePlace, out.Report.Kind == TSaveKind::Beside ? nullptr : &lock, out))
            break;
        if (!lock.Changed)
            return out;
    }

    // From now on the card's files are the ones just written; after a save
    // beside, the card lives in its new file.
    std::vector<QString> written;
    out.FileName = job.FileName;
    if (out.Report.Kind == TSaveKind::Beside) {
        out.FileName = main;
        for (size_t i = 0; i < expected; ++i)
            written.push_back(legacy ? LegacyStreamPath(main, int(i)) : main);
    } else {
        for (const auto &file : known)
            written.push_back(file.first);
    }
    out.Files = CardSaveGuard::TakeIdentity(written);
    out.NewFiles = true;
    out.Result = 0;
    return out;
}

int TEcgCard::FinishSave(const TSaveOutcome &outcome)
{
    if (outcome.Abandoned)
        return 1;
    FLastSave = outcome.Report;
    if (outcome.Result != 0 && !outcome.LastError.isEmpty())
        FLastError = outcome.LastError;
    if (outcome.Result != 0)
        return outcome.Result;
    FModified = false;
    if (outcome.NewFiles) {
        FFileName = outcome.FileName;
        FFiles = outcome.Files;
    }
    return 0;
}
