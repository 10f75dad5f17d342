#pragma once
// The program's progress window as the user sees it: a top-level message
// form on screen.
#include "Common/MessageFormUnit.h"

#include <QApplication>

namespace TestWindows {

// The progress window on screen, or null when none is shown.
inline TMessageForm *VisibleProgressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TMessageForm *>(w); form && form->isVisible())
            return form;
    return nullptr;
}

} // namespace TestWindows
