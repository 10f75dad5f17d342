#pragma once
// A card window opened on a card file with message boxes answered and its
// zoom-caption timer driven by hand.
#include "ManualTimerSource.h"
#include "../Common/WidgetTestUtil.h"
#include "Common/AppMessageBox.h"
#include "Common/ColorPageControlUnit.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ConclusionPage.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <memory>

struct TWindowRig : WidgetTest::AppFirst {
    ManualTimerSource Timers;
    QStringList Boxes;
    // What every message box is answered with.
    int Answer = AppMessageBox::mrOk;
    std::unique_ptr<TCardView> View;

    TWindowRig()
    {
        AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return Answer;
        });
    }
    ~TWindowRig() { AppMessageBox::SetHook({}); }

    TCardView *Open(const QString &path)
    {
        View = std::make_unique<TCardView>(nullptr, path, nullptr, false, false, &Timers);
        View->resize(1200, 800);
        QApplication::processEvents();
        return View.get();
    }
};

// Types `text` at the end of the window's conclusion, as the user would.
inline void TypeConclusion(TCardView *view, const QString &text)
{
    QPlainTextEdit *edit = view->ConclusionPage()->ReportEdit;
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(text);
}

// Whether the window shows its "Полная ЭКГ" page.
inline bool FullEcgTabShown(TCardView *view)
{
    TColorPageControl *pages = view->UpperPages();
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == QStringLiteral("Полная ЭКГ"))
            return pages->isTabVisible(i);
    return false;
}
