// The small modal window describing the open raw recording file.
#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;
class TFullEcgHost;
class TRawData;

class TRawFileInfoForm : public QDialog
{
    Q_OBJECT
public:
    // Both the card window and the raw data are borrowed; the card window may be
    // null (times of day then start at 00:00).
    TRawFileInfoForm(QWidget *owner, const TFullEcgHost *cardView, const TRawData &rawData);

    void ButtonCopyInfoClick();
    void ButtonCloseClick();

    QTextEdit *RichEdit1 = nullptr;
    QPushButton *ButtonCopyInfo = nullptr;
    QPushButton *ButtonClose = nullptr;

private:
    void FormCreate();
    void AddLine(const QString &text);
    void AppendBold(const QString &text);

    const TRawData &RawData;
    const TFullEcgHost *CardView;
    bool HasLines = false;
};
