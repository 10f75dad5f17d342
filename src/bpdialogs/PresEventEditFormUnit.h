#pragma once
// The dialog of one event of a blood-pressure exam: a new one (day and time
// chosen here) or an existing one (only its type and comment can change). It
// only shows and collects; the card window makes or changes the record.
#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TAdExamRecord;

class TPresEventEditForm : public QDialog {
    Q_OBJECT
public:
    // `record` is not owned; it must outlive the dialog.
    TPresEventEditForm(const TAdExamRecord &record, QWidget *owner, bool isNew);

    QTimeEdit *DateTimeEventTime = nullptr;
    QComboBox *ComboBoxEventDay = nullptr;
    QComboBox *ComboBoxEventType = nullptr;
    QPlainTextEdit *MemoComment = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonCancel = nullptr;

    // The day number shown in ComboBoxEventDay.
    int SelectedDay() const;

    void ButtonSaveClick();
    void ButtonCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();

    const TAdExamRecord &m_record;
    const bool m_new;
};
