#include "ReportPreview.h"

#include "ReportDialogs.h"
#include "ReportSheet.h"

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QPrinter>
#include <QVBoxLayout>

namespace Report {

namespace {
void SetA4(QPrinter &printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}
} // namespace

bool PaintSheets(QPagedPaintDevice &device, int resolution, const TPreparedPages &pages, int from, int to)
{
    from = qMax(0, from);
    to = qMin(pages.GetCount() - 1, to);
    if (from > to)
        return true;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int i = from; i <= to; ++i) {
        if (i > from)
            device.newPage();
        pages.Sheet(i).Paint(painter, resolution / kUnitsPerInch);
    }
    return painter.end();
}

bool PrintSheets(QWidget *owner, const TPreparedPages &pages, const QString &documentName)
{
    if (pages.GetCount() == 0)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    SetA4(printer);
    printer.setDocName(documentName);
    printer.setFromTo(1, pages.GetCount());
    if (!ShowPrintDialog(owner, printer))
        return false;
    int from = 0, to = pages.GetCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    // A printer that cannot be opened prints nothing, and says so.
    return PaintSheets(printer, printer.resolution(), pages, from, to);
}

TReportPreview::TReportPreview(QWidget *parent) : QWidget(parent), Printer(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    SetA4(*Printer);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Preview = new QPrintPreviewWidget(Printer.get(), this);
    Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    Preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    layout->addWidget(Preview);
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, &TReportPreview::PaintRequested);
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, &TReportPreview::PageChanged);
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::ShowPrepared(const TPreparedPages *pages)
{
    Pages = pages;
    Preview->updatePreview();
    ShowPageTop();
    emit PageChanged();
}

void TReportPreview::ShowPageTop()
{
    // The platform's view keeps its centre when a sheet is larger than the
    // window and when it zooms, so a sheet would open some way down with its
    // title out of sight: the view starts at the current sheet's top edge.
    auto *view = Preview->findChild<QGraphicsView *>();
    if (!view || !view->scene() || CurrentPage() < 1)
        return;
    QList<QGraphicsItem *> sheets;
    for (QGraphicsItem *item : view->scene()->items())
        if (!item->parentItem())
            sheets.append(item);
    std::sort(sheets.begin(), sheets.end(), [](const QGraphicsItem *a, const QGraphicsItem *b) {
        return a->pos().y() < b->pos().y() || (a->pos().y() == b->pos().y() && a->pos().x() < b->pos().x());
    });
    const int index = CurrentPage() - 1;
    if (index >= sheets.size())
        return;
    // A little of the grey around the sheet stays in view above it, as the
    // platform's own paging leaves it.
    const QPointF top = view->transform().map(sheets.at(index)->pos());
    view->verticalScrollBar()->setValue(int(top.y()) - 10);
}

void TReportPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ShowPageTop();
}

void TReportPreview::SetZoom(double factor)
{
    Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    Preview->setZoomFactor(factor);
    ShowPageTop();
}

double TReportPreview::Zoom() const
{
    return Preview->zoomFactor();
}

int TReportPreview::CurrentPage() const
{
    return PageCount() > 0 ? Preview->currentPage() : 0;
}

int TReportPreview::PageCount() const
{
    return Pages ? Pages->GetCount() : 0;
}

void TReportPreview::SetCurrentPage(int page)
{
    if (page >= 1 && page <= PageCount()) {
        Preview->setCurrentPage(page);
        emit PageChanged();
    }
}

void TReportPreview::PaintRequested(QPrinter *printer)
{
    if (Pages && Pages->GetCount() > 0)
        PaintSheets(*printer, printer->resolution(), *Pages, 0, Pages->GetCount() - 1);
}

} // namespace Report
