/*
 * Fills two read-only tables, one with the control measurements and their means, the other with
 * the corrections that follow from them. The constructor writes the fixed captions;
 * FillControlMeasurements later puts the numbers beside them by row and column index, so the order
 * of the captions and the order of the values must stay the same. The numbers come from
 * VerifySummary on the form's card. The button passes its click on to the form.
 */
#include "PresControlPage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpdialogs/PresVerifyMeasureCalc.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Row 0 is the header and rows 1 to 6 hold the measurements, so the means come at 7 and the
// differences at 8. kValueRows has to grow with them.
constexpr int kMeanRow = 7, kDiffRow = 8;
// This text is both what the cell shows and what the colour rule compares with, so MeanText and
// m_valueStyle must use the same constant.
const QString kEmpty = QStringLiteral("???");

// Built on the first call and then shared; it depends on nothing in a particular page, unlike
// m_valueStyle, whose colour rule reads the page's own grid.
const TAnalysisTableStyle &CorrectionStyle()
{
    static const TAnalysisTableStyle style = [] {
        TAnalysisTableStyle s;
        s.FixedColor = QColor(232, 192, 224);
        s.LightBand = [](int row) { return row != 0; };
        return s;
    }();
    return style;
}

QString MeanText(const TVerifyMean &m)
{
    return m.Empty ? kEmpty : QString::number(m.Mean);
}

// A negative number brings its own sign and zero gets none: 5 gives "+5", -3 gives "-3", 0 gives
// "0".
QString Signed(int v)
{
    return v > 0 ? QLatin1Char('+') + QString::number(v) : QString::number(v);
}

} // namespace

TPresControlPage::TPresControlPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Данные верификационных измерений"));
    m_valueStyle.FixedColor = QColor(232, 192, 224);
    m_valueStyle.LightBand = [](int row) { return row < kMeanRow; };
    // A series without any value reads "???" in red, as in the dialog.
    m_valueStyle.TextColor = [this](int col, int row) {
        // m_values is read through the page when a colour is asked for, not when the rule is made,
        // because the grid is created only after the style is complete.
        return m_values->Cells(col, row) == kEmpty ? QColor(Qt::red) : QColor(Qt::black);
    };
    m_values = CreateAnalysisGrid(this, QStringLiteral("StringGridVerify"), kValueCols, kValueRows, 90,
                                  m_valueStyle);
    m_values->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_values->SetCells(0, 0, QString());
    static const char *const heads[kValueCols - 1] = {"Номер записи", "САД/Осц",   "ДАД/Осц",  "САД/Ауск",
                                                      "ДАД/Ауск",     "САД врача", "ДАД врача"};
    for (int c = 1; c < kValueCols; ++c)
        m_values->SetCells(c, 0, QString::fromUtf8(heads[c - 1]));
    // Three rows before the exam and three after it: k = 0 fills rows 1 and 4, k = 2 fills rows 3
    // and 6.
    for (int k = 0; k < 3; ++k) {
        m_values->SetCells(0, 1 + k, QStringLiteral("Перед исследованием %1").arg(k + 1));
        m_values->SetCells(0, 4 + k, QStringLiteral("После исследования %1").arg(k + 1));
    }
    m_values->SetCells(0, kMeanRow, QStringLiteral("Средние значения"));
    m_values->SetCells(0, kDiffRow, QStringLiteral("Отличие средних"));
    layout->addWidget(m_values);

    layout->addWidget(CreatePageHeader(this, QStringLiteral("Поправка")));
    m_corrections = CreateAnalysisGrid(this, QStringLiteral("StringGridCorrection"), 2, kCorrectionRows, 90,
                                       CorrectionStyle());
    m_corrections->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // FillControlMeasurements addresses these rows by plain numbers, so a caption that is moved or
    // inserted here needs the same change there. The empty first name belongs to the header row.
    static const char *const names[kCorrectionRows] = {"",
                                                       "Корректировать данные осциллометрии",
                                                       "Поправка САД осциллометрии",
                                                       "Поправка ДАД осциллометрии",
                                                       "Корректировать данные тонов Короткова",
                                                       "Поправка САД тонов Короткова",
                                                       "Поправка ДАД тонов Короткова",
                                                       "Поправка на декомпрессию"};
    for (int row = 0; row < kCorrectionRows; ++row)
        m_corrections->SetCells(0, row, QString::fromUtf8(names[row]));
    m_corrections->SetCells(1, 0, QStringLiteral("Значение"));
    layout->addWidget(m_corrections);

    m_change = new QPushButton(QStringLiteral("Изменить"), this);
    m_change->setObjectName(QStringLiteral("PNGButtonSetupVerifyMeasure"));
    connect(m_change, &QPushButton::clicked, this, [this] { m_form->PNGButtonSetupVerifyMeasureClick(); });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    row->addStretch();
    row->addWidget(m_change);
    layout->addLayout(row);
    layout->addStretch();
    // Set once both grids exist, since FitTables works on the two together.
    m_values->OnResize = [this](TStringGrid *) { FitTables(); };
}

void TPresControlPage::RefreshStep(TPresRefreshStep step, bool)
{
    // Every refresh: a chosen measurement's values follow its edits.
    if (step == prsStatisticTable)
        FillControlMeasurements();
}

void TPresControlPage::FillControlMeasurements()
{
    const TPresExam &exam = *m_form->Card();
    const TVerifySummary s = VerifySummary(exam, exam.AnalyseParams);
    const QStringList items = VerifyMeasureItems(exam);
    for (int row = 0; row < 6; ++row) {
        const TPresVerifyMeasure &r = s.Rows[size_t(row)];
        // QStringList::value gives an empty string for an index outside the list, so a number
        // without an item leaves the cell blank.
        m_values->SetCells(1, row + 1, items.value(r.Number));
        // The order here is the order of the column heads from column 2 on: oscillometric,
        // auscultatory, then the doctor's pair.
        const int values[6] = {r.OscSad, r.OscDad, r.KorSad, r.KorDad, r.DocSad, r.DocDad};
        for (int v = 0; v < 6; ++v)
            m_values->SetCells(v + 2, row + 1, QString::number(values[v]));
    }
    for (int v = 0; v < TVerifySummary::SeriesCount; ++v)
        m_values->SetCells(v + 2, kMeanRow, MeanText(s.Means[size_t(v)]));
    // The differences fill columns 2 to 5 only; the doctor's two columns get none.
    for (int v = 0; v < 4; ++v)
        m_values->SetCells(v + 2, kDiffRow, MeanText(s.Differences[size_t(v)]));
    // The switches serve as indexes: false picks the first text, true the second.
    const QString onOff[2] = {QStringLiteral("нет"), QStringLiteral("да")};
    m_corrections->SetCells(1, 1, onOff[s.OscCorrection]);
    m_corrections->SetCells(1, 2, Signed(s.OscSadOffset));
    m_corrections->SetCells(1, 3, Signed(s.OscDadOffset));
    m_corrections->SetCells(1, 4, onOff[s.KorCorrection]);
    m_corrections->SetCells(1, 5, Signed(s.KorSadOffset));
    m_corrections->SetCells(1, 6, Signed(s.KorDadOffset));
    m_corrections->SetCells(1, 7, QString::number(s.Decompression));
    FitTables();
}

void TPresControlPage::FitTables()
{
    FitIntervalTable(m_values, 2);
    // This comes before the maximum width is set, because that width is taken from column 0 as it
    // stands after fitting, plus 120 pixels for the value column.
    FitIntervalTable(m_corrections, 1);
    // The corrections table is as narrow as its texts need.
    m_corrections->setMaximumWidth(m_corrections->ColWidths(0) + 120);
}

void TPresControlPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FitTables();
}
