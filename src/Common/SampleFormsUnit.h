#pragma once
// The conclusion template dialogs: the list of named templates and the editor
// of one template. Both are made once at start-up and reused for every
// opening; they work on their own copies of the lists, so the settings change
// only when the list dialog is left with "Сохранить".
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TSampleEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TSampleEditForm(QWidget *owner = nullptr);

    void SetSample(const QString &caption, const QString &name, const QString &text);
    void GetSample(QString &name, QString &text) const;
    void ButtonOkClick();

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

class TSampleListForm : public QDialog {
    Q_OBJECT
public:
    explicit TSampleListForm(QWidget *owner = nullptr);

    void SetSamples(const QStringList &names, const QStringList &texts);
    void GetSamples(QStringList &names, QStringList &texts) const;
    void ButtonAddSampleClick();
    void ButtonEditSampleClick();
    void ButtonDeleteSampleClick();

    QLabel *LabelInfo = nullptr;
    QListWidget *ListBoxSample = nullptr;
    QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr, *ButtonAddSample = nullptr,
                *ButtonEditSample = nullptr, *ButtonDeleteSample = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int FirstSelectedRow() const;

    QStringList Names;
    QStringList Texts;
};

// The two forms of the program's life; null until CreateSampleForms.
extern TSampleListForm *SampleListForm;
extern TSampleEditForm *SampleEditForm;
void CreateSampleForms();
void FreeSampleForms();

// The callers' sequence: the settings' templates into the list dialog, and
// back after "Сохранить". True when they were stored.
bool EditConclusionSamples();
