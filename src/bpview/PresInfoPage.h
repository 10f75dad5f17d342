#pragma once
// The page "Информация о пациенте": the patient, exam, device and clinic
// groups of the card, each collapsible. Every field edits the card's header
// directly; the exam start and the patient category go through the window,
// which recomputes the exam.
#include "PresViewPage.h"

#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QTimeEdit;
class QVBoxLayout;
class TPressureViewForm;

class TPresInfoPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresInfoPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep, bool) override {}

    // Card header to controls, without marking the card changed.
    void ShowHeader();
    QComboBox *ComboBoxExamMode() const { return m_examMode; }
    QDateEdit *DateTimeExamDate() const { return m_examDate; }
    QTimeEdit *DateTimeExamTime() const { return m_examTime; }
    // Open (true) or collapsed state of group 0..3.
    bool IsGroupOpen(int group) const;
    void ToggleGroup(int group);

private:
    QWidget *AddGroup(QVBoxLayout *list, const QString &caption, bool open);
    void BuildPatientGroup(QWidget *content);
    void BuildExamGroup(QWidget *content);
    void BuildDeviceGroup(QWidget *content);
    void BuildClinicGroup(QWidget *content);

    TPressureViewForm *m_form;
    std::vector<std::function<void()>> m_show;
    std::vector<QWidget *> m_groupContents;
    QComboBox *m_examMode = nullptr;
    QDateEdit *m_examDate = nullptr;
    QTimeEdit *m_examTime = nullptr;
};
