#pragma once
// The "Отчет" page: the heart-rate and ST summary tables as grids, and the
// arrhythmia summary laid out as labels on `ResPanel3Ins`.
#include <QWidget>

class QLabel;
class QListWidget;
class TStringList4;
class TTextTable;
struct TReportSummary;

class TReportPage : public QWidget {
    Q_OBJECT
public:
    explicit TReportPage(QWidget *parent);
    void Show(const TReportSummary &summary);

    TTextTable *HrTable = nullptr;
    TTextTable *StTable = nullptr;
    QWidget *ResPanel3Out = nullptr;
    QWidget *ResPanel3Ins = nullptr;
    // "Добавить в отчет:": item 0 adds the deviation counts to the printed
    // report as its extra part.
    QListWidget *CheckListBox1 = nullptr;
    bool IsDeviationCountChecked() const;

private:
    void LayoutArrhythmia(const TStringList4 &table);
};
