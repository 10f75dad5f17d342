#pragma once
// The three-step wizard "Создание заключения": the doctor picks the
// conditions of the monitoring, the therapy and tolerance, the symptoms, the
// control measurements and remarks on the data; on the last step the
// conclusion is composed and the dialog closes with OK. Every combo box is
// editable: what it shows is what the text uses.
#include "PresAutoReportText.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TPresValueList;

class TPresAutoReportForm : public QDialog {
    Q_OBJECT
public:
    // Both lists belong to the caller and must outlive the dialog.
    TPresAutoReportForm(QWidget *owner, const TPresValueList &conclusionValues, const QStringList &therapyLines);

    QString ResultText;
    int Step = 0;

    QLabel *PanelHeader = nullptr;
    QStackedWidget *States = nullptr;
    QWidget *PanelState00 = nullptr;
    QWidget *PanelState01 = nullptr;
    QWidget *PanelState02 = nullptr;
    QPushButton *ButtonBack = nullptr;
    QPushButton *ButtonNext = nullptr;
    QPushButton *ButtonCancel = nullptr;

    // ComboBox1 ... ComboBox14.
    QComboBox *ComboBox(int n) const { return m_combos[size_t(n - 1)]; }
    // CheckBox11 ... CheckBox17.
    QCheckBox *CheckBox(int n) const { return m_symptoms[size_t(n - 11)]; }
    QLabel *Label4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label6 = nullptr;

    void ComboBox4Change();
    void ComboBox5Change();
    void StepNext();
    void StepBack();
    void ShowStatePanel(QWidget *panel);
    void BuildPresConclusionText();

    // The choices as the controls show them now.
    TPresAutoReportChoices Choices() const;

private:
    void FormCreate();
    QWidget *CreateState00();
    QWidget *CreateState01();
    QWidget *CreateState02();
    QComboBox *MakeCombo(int n);
    void ShowStep();

    const TPresValueList &ConclusionValues;
    const QStringList TherapyLines;
    std::array<QComboBox *, PresAutoReport::kComboCount> m_combos{};
    std::array<QCheckBox *, PresAutoReport::kSymptomCount> m_symptoms{};
};
