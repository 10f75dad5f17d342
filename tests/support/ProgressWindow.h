#pragma once
// The program's progress window as the user sees it: a top-level message
// form on screen.
#include "Common/MessageFormUnit.h"

#include <QApplication>
#include <QPushButton>

namespace TestWindows {

// The progress window on screen, or null when none is shown.
inline TMessageForm *VisibleProgressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TMessageForm *>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// "Прервать" pressed on the progress window on screen, when one is there.
inline void PressAbort()
{
    if (TMessageForm *progress = VisibleProgressWindow())
        if (QPushButton *abort = progress->AbortButton())
            abort->click();
}

} // namespace TestWindows
