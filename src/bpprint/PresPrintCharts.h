#pragma once
// The charts the printed blood-pressure report shows as pictures: trend,
// histogram, pressure-load, cosinor and correlation charts, owned off screen
// (never shown, never part of a page of the window), re-coloured for
// black-and-white print with ranges of their own. Each is drawn by name onto
// any painter at the picture's size, as vectors.
#include <QHash>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPicture;
class QSize;
class QRectF;
class TPresExam;
class TVornChart;
class TChartLineSeries;
class TChartArrowSeries;

// The window's trend series the print charts copy (null counts as empty).
struct TPresPrintTrendSource {
    const TChartLineSeries *Sad = nullptr, *Srad = nullptr, *Dad = nullptr, *Hr = nullptr;
    const TChartLineSeries *Bad = nullptr, *Drop = nullptr;
    const TChartLineSeries *SadHyper = nullptr, *SadHypo = nullptr, *DadHyper = nullptr, *DadHypo = nullptr;
    const TChartArrowSeries *Link = nullptr;
};

// Largest and smallest Y (X) of a series; an empty series counts as 0.
void GetSeriesYRange(const std::vector<QPointF> &series, double &max, double &min);
void WidenSeriesYRange(const std::vector<QPointF> &series, double &max, double &min);
void GetSeriesXRange(const std::vector<QPointF> &series, double &max, double &min);
void WidenSeriesXRange(const std::vector<QPointF> &series, double &max, double &min);
// Out to the next ten below and above, one more ten each side, and at least
// 40 high (widened upwards).
void RoundPrintRange(double &low, double &high);

class TPresPrintCharts {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    TPresPrintCharts();
    ~TPresPrintCharts();

    void FillPrintTrendCharts(const TPresPrintTrendSource &source);
    void FillPrintHistograms(const TPresExam &exam);
    void FillPrintPressureLoadCharts(const TPresPrintTrendSource &source);
    void FillPrintCosinorCharts(const TPresExam &exam, const TPresPrintTrendSource &source);
    // One correlation pair's scatters; an invalid pair leaves them empty.
    void FillPrintCorrelationCharts(const TPresExam &exam, int paramX, int paramY, bool valid,
                                    const QString &nameX, const QString &nameY);

    // Null for a name that is no print chart.
    TVornChart *Chart(const QString &name) const;
    TChartLineSeries *Line(const QString &name) const;
    // False (nothing drawn) for an unknown name.
    bool Draw(const QString &name, QPainter &painter, const QRectF &rect);
    // The same recorded straight into a picture of `size`: no second
    // recording to replay, which matters for charts of thousands of points.
    bool Record(const QString &name, QPicture &picture, const QSize &size);

private:
    struct TTimeChart;
    TVornChart *NewChart(const QString &name, const QString &caption, bool timeAxis);
    TChartLineSeries *NewLine(TVornChart *chart, const QString &name);
    void FillTimeChart(const TTimeChart &spec);
    void FillHistogram(const TPresExam &exam, const QString &chart, int param, bool dayNight);

    QHash<QString, TVornChart *> Charts;
    QHash<QString, TChartLineSeries *> Lines;
    std::vector<std::unique_ptr<TVornChart>> Owned;
    QString CorrNameX = QStringLiteral("-"), CorrNameY = QStringLiteral("-");
};
