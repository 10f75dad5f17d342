#pragma once
// A report's own preview: the platform's print preview showing the prepared
// sheets, with a zoom factor, the current sheet and the sheet count; and the
// printing of prepared sheets through the print dialog.
#include <QWidget>

#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewWidget;

namespace Report {

class TPreparedPages;

// Paints sheets from..to (0-based, inclusive) on a paged device, one page
// each; false when the device could not be opened.
bool PaintSheets(QPagedPaintDevice &device, int resolution, const TPreparedPages &pages, int from, int to);

// Shows the print dialog and prints the sheets in the range the user picks.
// False when the dialog was cancelled, the printer could not be opened or
// there was nothing to print.
bool PrintSheets(QWidget *owner, const TPreparedPages &pages, const QString &documentName);

class TReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit TReportPreview(QWidget *parent = nullptr);
    ~TReportPreview() override;

    // Shows these sheets (kept by reference; the owner keeps them alive).
    void ShowPrepared(const TPreparedPages *pages);
    void SetZoom(double factor); // 1.0 = 100 %
    double Zoom() const;
    int CurrentPage() const; // 1-based; 0 with no sheets
    int PageCount() const;
    void SetCurrentPage(int page);
    QPrintPreviewWidget *Widget() const { return Preview; }

signals:
    // The shown sheet, the sheet count or the zoom changed.
    void PageChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void PaintRequested(QPrinter *printer);
    // Scrolls the view to the top edge of the current sheet.
    void ShowPageTop();

    std::unique_ptr<QPrinter> Printer;
    QPrintPreviewWidget *Preview = nullptr;
    const TPreparedPages *Pages = nullptr;
};

} // namespace Report
