#pragma once
// What an opening finds at a card's path, found off the window's thread:
// the card's folder may be on a share that stops answering or goes away,
// and the window must keep answering meanwhile. Everything of the file is
// read here: its first bytes, the format's probes and the card's load.
#include "Common/OffWindowWork.h"

#include <QString>

#include <memory>

class TEcgCard;
class TPresCardDocument;

struct TCardOpenRead {
    enum TKind {
        Unreadable, // the file could not be read: Cause tells why
        Archive,    // a mail card archive
        EcgCard,    // Ecg holds the card, loaded or with the load's error
        PresCard,   // Pres holds the card, loaded or with the load's error
        Unknown     // read, and none of these
    };
    TKind Kind = Unknown;
    QString Cause;
    std::unique_ptr<TEcgCard> Ecg;
    std::unique_ptr<TPresCardDocument> Pres;
    // An ECG card's full recording found beside it; empty when none.
    QString Recording;

    TCardOpenRead();
    ~TCardOpenRead();
};

namespace CardOpenRead {

// Reads the file at `path`: an archive is told only when `archives` (a card
// taken out of one is never another archive); an ECG card is loaded with
// `useRrn`, and its recording is looked up beside `recordingBase` (the
// card's own name, or the archive's it came in). Between its steps it gives
// up once `stop` is stopped.
std::shared_ptr<TCardOpenRead> Read(const QString &path, bool archives, bool useRrn, const TWorkStop &stop,
                                    const QString &recordingBase = QString());

// The full recording that stands beside `cardName`'s name; empty when none.
// The look waits as long as the card's folder does.
QString FindRecording(const QString &cardName);

// Why the file at `path` cannot be read, in the program's words; empty when
// its first bytes read (a folder, whose reading the system refuses, is no
// card either and has no cause).
QString ReadFailure(const QString &path);

// The box of a card that could not be read.
QString UnreadableText(const QString &path, const QString &cause);

} // namespace CardOpenRead
