#pragma once
// The page "Результаты исследования": the measurement table under its two
// header strips (column groups, column captions), the analysis-mode buttons,
// and beside them the tabs of the current record's charts.
#include "PresViewPage.h"

#include <QPixmap>
#include <QWidget>

class QPushButton;
class TColorPageControl;
class TStringGrid;
class TPressureViewForm;
class THeaderStrip;
class QPainter;

class TPresExamTablePage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresExamTablePage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillExamTable();
    void StringGridExamClick();
    int GetSelectedRecordIndex() const;
    void SetAnalyseModeVisible(bool visible);
    void PanelTableResize();

    TStringGrid *StringGridExam() const { return m_grid; }
    THeaderStrip *HeaderControl1() const { return m_groups; }
    THeaderStrip *HeaderControl2() const { return m_captions; }
    QWidget *PanelTable() const { return m_panelTable; }
    QWidget *PanelTableAnalyseMode() const { return m_modePanel; }
    TColorPageControl *ColorPageControl2() const { return m_charts; }

    // The nine body-position pictures (18 x 15).
    static QPixmap BodyPositionPicture(int position);

private:
    void StringGridExamDrawCell(QPainter &canvas, int col, int row, const QRect &rect, int state);
    void StringGridExamKeyDown(int &key);

    TPressureViewForm *m_form;
    QWidget *m_panelTable;
    QWidget *m_modePanel;
    THeaderStrip *m_groups;
    THeaderStrip *m_captions;
    TStringGrid *m_grid;
    TColorPageControl *m_charts;
};

// A strip of fixed, non-clickable header sections painted as raised buttons.
class THeaderStrip : public QWidget {
    Q_OBJECT
public:
    explicit THeaderStrip(QWidget *parent = nullptr);
    struct TSection {
        QString Text;
        int Width = 0;
    };
    void SetSections(const std::vector<TSection> &sections);
    const std::vector<TSection> &Sections() const { return m_sections; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<TSection> m_sections;
};
