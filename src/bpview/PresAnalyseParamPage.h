#pragma once
// The page "Параметры" of the analysis tab: the card's analysis parameters,
// read-only, and the button that opens their dialog.
#include "PresViewPage.h"

#include <QMap>
#include <QWidget>

class QLabel;
class QPushButton;
class TPressureViewForm;

class TPresAnalyseParamPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresAnalyseParamPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;
    // Writes the parameters into the panels.
    void ShowAnalyseParams();
    // The panel or label of that name ("PanelAutoSystAdMin", "LabelSredCalcMethod").
    QLabel *Panel(const QString &name) const { return m_panels.value(name); }
    QPushButton *ButtonChangeParams() const { return m_change; }

private:
    QLabel *AddPanel(const QString &name, QWidget *parent, int width = 48);

    TPressureViewForm *m_form;
    QMap<QString, QLabel *> m_panels;
    QPushButton *m_change = nullptr;
};
