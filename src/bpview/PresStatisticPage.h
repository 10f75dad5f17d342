#pragma once
// The page "Таблица" of the statistics tab: the statistics table of the exam
// under its header "Показатели АД".
#include "PresViewPage.h"
#include "bpstats/PresStatisticTable.h"

#include <QWidget>

class TStringGrid;
class TPressureViewForm;

class TPresStatisticPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresStatisticPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillStatisticTable();
    void PanelStatisticTableResize();
    TStringGrid *StringGridStatisticTable() const { return m_grid; }

protected:
    void showEvent(QShowEvent *) override;

private:
    TPressureViewForm *m_form;
    TStringGrid *m_grid;
};
