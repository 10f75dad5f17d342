#include "PresPrintFit.h"

#include "report/Report.h"
#include "report/ReportSheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Report;

namespace {

// Measured by the layout every device draws the text with.
double OneLineWidth(const QFont &font, const QString &text, bool html)
{
    double widest = 0;
    for (const TRunLine &line : LayoutText(font, -1, 0, text, html))
        widest = std::max(widest, line.Width);
    return widest;
}

double WrappedHeight(const QFont &font, double width, const QString &text, bool html)
{
    return TextBlockHeight(font, width, Qt::TextWordWrap, text, html);
}

} // namespace

TFittedText FitCellText(const QFont &designed, double floorPt, double width, const QString &text, bool html)
{
    TFittedText fit;
    QFont font = designed;
    const double start = designed.pointSizeF();
    for (double pt = start; pt >= floorPt - 1e-9; pt -= 0.5) {
        font.setPointSizeF(pt);
        // A hair of slack: the width is summed from rounded advances.
        if (OneLineWidth(font, text, html) <= width - 1) {
            fit.PointSize = pt;
            fit.Height = UnitFontMetrics(font).height();
            return fit;
        }
    }
    font.setPointSizeF(std::min(start, floorPt));
    fit.PointSize = font.pointSizeF();
    fit.Wrapped = true;
    fit.Height = WrappedHeight(font, width, text, html);
    return fit;
}

double OneLineTextWidth(const QFont &font, const QString &text)
{
    // The outline at a large size, scaled back to the font's size in report units.
    constexpr int kOutlinePixels = 1000;
    QFont outline = font;
    outline.setHintingPreference(QFont::PreferNoHinting);
    outline.setPixelSize(kOutlinePixels);
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * kUnitsPerInch / 72.0;
    const double unhinted = QFontMetricsF(outline).horizontalAdvance(text) * pixels / kOutlinePixels;
    return std::max(OneLineWidth(font, text, false), unhinted);
}

void TPresTextFitter::FitValues(TReport &report, TBand &band, double floorPt,
                                const std::function<bool(const TMemo &)> &values)
{
    RestoreDesign(band);
    // Room kept free at both ends of a value, and the share its width may
    // still differ by between devices.
    constexpr double kPadding = 3;
    constexpr double kSlack = 1.03;
    for (auto &object : band.Objects) {
        if (object->Kind != TReportObject::Memo || !object->Visible || !values(static_cast<TMemo &>(*object)))
            continue;
        auto &value = static_cast<TMemo &>(*object);
        value.Flags &= ~Qt::TextWordWrap;
        const QString text = report.ExpandText(value);
        double need = OneLineTextWidth(value.Font, text) * kSlack + 2 * kPadding;
        if (need > value.Rect.width()) {
            for (auto &other : band.Objects) {
                if (other->Kind != TReportObject::Memo || other.get() == object.get() ||
                    std::abs(other->Rect.top() - value.Rect.top()) > 0.01 ||
                    std::abs(other->Rect.right() - value.Rect.left()) > 0.01)
                    continue;
                auto &label = static_cast<TMemo &>(*other);
                const double labelNeed =
                    label.Visible ? OneLineTextWidth(label.Font, report.ExpandText(label)) * kSlack + 2 * kPadding : 0;
                const double taken = std::max(0.0, std::min(need - value.Rect.width(), label.Rect.width() - labelNeed));
                label.Rect.setWidth(label.Rect.width() - taken);
                value.Rect.setLeft(value.Rect.left() - taken);
            }
        }
        for (double pt = value.Font.pointSizeF(); need > value.Rect.width() && pt - 0.5 >= floorPt - 1e-9;) {
            pt -= 0.5;
            value.Font.setPointSizeF(pt);
            need = OneLineTextWidth(value.Font, text) * kSlack + 2 * kPadding;
        }
    }
}

double TPresTextFitter::RestoreDesign(TBand &band)
{
    // The band prints once a sheet or a record, with other values each time.
    const double designHeight = Bands.try_emplace(&band, band.Height).first->second;
    band.Height = designHeight;
    for (auto &object : band.Objects) {
        if (object->Kind == TReportObject::Memo) {
            auto *memo = static_cast<TMemo *>(object.get());
            const TDesign &d = Memos.try_emplace(memo, TDesign{memo->Font, memo->Rect, memo->Flags}).first->second;
            memo->Font = d.Font;
            memo->Rect = d.Rect;
            memo->Flags = d.Flags;
        } else {
            object->Rect = Others.try_emplace(object.get(), object->Rect).first->second;
        }
    }
    return designHeight;
}

void TPresTextFitter::FitBand(TReport &report, TBand &band, double floorPt,
                              const std::function<bool(const TMemo &)> &fits)
{
    // Back to the design first: the band prints once a sheet, with other
    // values on other cards.
    const double designHeight = RestoreDesign(band);
    // Rows are the memos' design tops; each grows to its tallest fitted text.
    std::map<double, double> rowGrowth;
    for (auto &object : band.Objects) {
        if (object->Kind != TReportObject::Memo || !object->Visible)
            continue;
        auto *memo = static_cast<TMemo *>(object.get());
        rowGrowth.try_emplace(memo->Rect.top(), 0.0);
        if (!fits(*memo))
            continue;
        const QString text = report.ExpandText(*memo);
        const TFittedText fit = FitCellText(memo->Font, floorPt, memo->Rect.width(), text, memo->AllowHtml);
        memo->Font.setPointSizeF(fit.PointSize);
        if (fit.Wrapped) {
            memo->Flags |= Qt::TextWordWrap;
            auto &growth = rowGrowth[memo->Rect.top()];
            growth = std::max(growth, fit.Height + 2 - memo->Rect.height());
        }
    }
    // Everything at or below a row's bottom moves down by the growth of the
    // rows above it; the cells of a grown row take its new height.
    std::vector<std::pair<double, double>> rows; // design top, growth
    for (const auto &[top, growth] : rowGrowth)
        rows.emplace_back(top, std::max(0.0, growth));
    auto shiftAt = [&rows](double y) {
        double shift = 0;
        for (const auto &[top, growth] : rows)
            if (top < y)
                shift += growth;
        return shift;
    };
    double total = 0;
    for (const auto &row : rows)
        total += row.second;
    if (total <= 0)
        return;
    for (auto &object : band.Objects) {
        QRectF &r = object->Rect;
        const double top = r.top();
        if (object->Kind == TReportObject::Memo) {
            for (const auto &[rowTop, growth] : rows)
                if (rowTop == top)
                    r.setHeight(r.height() + growth);
            r.moveTop(top + shiftAt(top));
        } else {
            r.moveTop(top + shiftAt(top));
        }
    }
    band.Height = designHeight + total;
}
