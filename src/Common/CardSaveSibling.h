#pragma once
// Which file of a legacy set made its save go beside it, for the box that
// follows: a sibling file changed behind the window, or one the set did not
// have (another patient's diary put beside it) that appeared. The main file
// is told by the card's own path (CardSaveGuard::NoticeText).
#include "Common/CardSaveGuard.h"

#include <QString>

namespace CardSaveGuard {

struct TSiblingFinding {
    QString File;          // empty: no sibling is the cause
    bool Appeared = false; // a file the set did not have
};

// Looks at the set's files other than its main one, as Check does; nothing
// when the main file itself is not the one read.
TSiblingFinding FindSibling(const TCardFiles &known);

// A file the card did not have when it was opened now stands beside it.
QString AppearedText(const QString &file, const QString &savedPath);

// The box after a save beside that `finding` explains; empty when it
// explains nothing (the main file changed, or a file could not be read).
QString SiblingNoticeText(const TSiblingFinding &finding, const TVerdict &verdict, const QString &savedPath);

} // namespace CardSaveGuard
