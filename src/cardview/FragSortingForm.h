#pragma once
// "Сортировка фрагментов": two fragment lists side by side, each showing one
// type; fragments dropped or moved from one list to the other take the
// target list's type. The dialog works on the copies in TFragSorting; the
// window takes them back only after "Сохранить".
#include "FragSorting.h"

#include <QDialog>
#include <QListWidget>

#include <functional>

class QCheckBox;
class QPushButton;
class QToolButton;
class TCountComboBox;

class TFragListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFragListBox(QWidget *parent);
    int ListType = 0;
    bool HasFragments = false;
    std::function<bool(TFragListBox *source)> AcceptsDropFrom;
    std::function<void(TFragListBox *source)> OnDropFrom;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions actions) override;
};

class TFragSortingForm : public QDialog {
    Q_OBJECT
public:
    // `clockText` formats a fragment's hour and minute bytes as the window does.
    TFragSortingForm(QWidget *owner, std::function<QString(int hour, int minute)> clockText);
    ~TFragSortingForm() override;

    void SetData(int fragmentCount, const std::vector<TFragment> &fragments, const std::vector<TArithm> &periods,
                 int periodCount);
    void GetData(std::vector<TFragment> &fragments, std::vector<TArithm> &periods) const;

    void FillList(TFragListBox *list, int type);
    void SetListType(int side, int type); // side 0 left, 1 right (the combo's choice)
    void CheckAll(TFragListBox *list, bool on);
    void DropFragments(TFragListBox *source, TFragListBox *target);
    void MoveChecked(TFragListBox *source, TFragListBox *target);
    void MoveAll(TFragListBox *source, TFragListBox *target);
    void DrawListItem(QPainter &p, const TFragListBox *list, int row, bool selected, const QRect &r) const;
    const TFragSorting &Sorting() const { return Work; }

    TCountComboBox *ComboBox1 = nullptr;
    TCountComboBox *ComboBox2 = nullptr;
    TFragListBox *CheckListBox1 = nullptr;
    TFragListBox *CheckListBox2 = nullptr;
    QToolButton *PNGButtonLeftCheckAll = nullptr;
    QToolButton *PNGButtonLeftUncheckAll = nullptr;
    QToolButton *PNGButtonRightCheckAll = nullptr;
    QToolButton *PNGButtonRightUncheckAll = nullptr;
    QToolButton *Button1a = nullptr;
    QToolButton *Button2a = nullptr;
    QToolButton *Button1b = nullptr;
    QToolButton *Button2b = nullptr;
    QCheckBox *CheckBoxMoveWithArithm = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    void RefillBoth();
    std::vector<int> CheckedRows(const TFragListBox *list) const;
    void DrawFragmentLead(QPainter &p, int fragment, int lead, const QRect &r) const;

    TFragSorting Work;
    std::function<QString(int, int)> ClockText;
};
