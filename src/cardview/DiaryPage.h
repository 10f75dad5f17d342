#pragma once
// The "Дневник" page: the patient's 105-line questionnaire in read-only
// edits "DiaryEdit1".."DiaryEdit105" on a face panel centred in the page,
// scrolled when the page is lower than the face.
#include <QWidget>

class QLineEdit;
class QScrollArea;

class TDiaryPage : public QWidget {
    Q_OBJECT
public:
    explicit TDiaryPage(QWidget *parent);

    // Line k of `lines` into edit k; edits without a line are emptied.
    void Show(const QStringList &lines);
    QLineEdit *DiaryEdit(int k) const;

    QScrollArea *PanelDiaryBase = nullptr;
    QWidget *PanelDiaryFace = nullptr;

private:
    QList<QLineEdit *> Edits; // index k - 1
};
