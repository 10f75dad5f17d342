#pragma once
// The name dialog of a print label: a name field and the list of names the
// user keeps in the settings (RawSampleLabelNames) to pick from.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TRawNewFragmentDialog : public QDialog
{
    Q_OBJECT
public:
    // The card window is kept for the owner's sake; the dialog reads nothing of it.
    TRawNewFragmentDialog(QWidget *owner, QWidget *cardView);

    void SetName(const QString &text);
    QString GetName() const;

    void ListBoxNameListClick();
    void ListBoxNameListDblClick();
    void ButtonOkClick();
    void ButtonCancelClick();
    void SpeedButtonAddNameToListClick();
    void SpeedButtonEditNameInListClick();
    void SpeedButtonDeleteNameFromListClick();

    QLabel *Label1 = nullptr;
    QLineEdit *EditName = nullptr;
    QListWidget *ListBoxNameList = nullptr;
    QToolButton *SpeedButtonAddNameToList = nullptr;
    QToolButton *SpeedButtonEditNameInList = nullptr;
    QToolButton *SpeedButtonDeleteNameFromList = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    void FormCreate();
    void FillList();
    // The input box of the list commands; false when the user cancelled.
    bool AskName(const QString &caption, const QString &prompt, QString &text);

    QWidget *CardView = nullptr;
};
