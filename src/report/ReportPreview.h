#pragma once
// A report's own preview: the prepared sheets with a zoom factor, the current
// sheet and the sheet count; and the printing of prepared sheets through the
// print dialog.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QScrollArea;

namespace Report {

class TPreparedPages;

// Paints sheets from..to (0-based, inclusive) on a paged device, one page
// each, telling `painted` each sheet done; false when the device could not be
// opened. A `stop` that says so between two sheets ends the painting early.
bool PaintSheets(QPagedPaintDevice &device, int resolution, const TPreparedPages &pages, int from, int to,
                 const std::function<void(int sheet)> &painted = {}, const std::function<bool()> &stop = {});

// Whether a print run printed: false when the dialog was cancelled, there
// was nothing to print, the user stopped it, or it failed (an error box has
// told why).
using TPrintDone = std::function<void(bool printed)>;

// Asks the print server, off the window's thread, whether it answers; then
// shows the print dialog (proposing `proposedFile` for a print to a file)
// and prints the sheets in the range the user picks under a progress
// window, returning to the event loop between sheets; `done` hears the
// outcome once, at the end (at once when there is nothing to print). A run
// whose owner goes first ends with it, and `done` is not called.
// With a `folderKey` (the form's own name in the program's settings), a
// print to a file proposes `proposedFile`'s name in the folder the form last
// printed a file into, kept under that name (else `proposedFile` as it is),
// and a print to a file done keeps its folder there.
void PrintSheets(QWidget *owner, const TPreparedPages &pages, const QString &documentName, const QString &proposedFile,
                 TPrintDone done, const QString &folderKey = {});

// A print run of `owner` is under way.
bool PrintRunning(const QWidget *owner);

class TPreviewCanvas;

// The sheets one under the other on a grey desk, scrolled through; only the
// sheets in view are painted, so the pictures of a long report are made for
// what is looked at, not for every sheet at once.
class TReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit TReportPreview(QWidget *parent = nullptr);
    ~TReportPreview() override;

    // Shows these sheets (kept by reference; the owner keeps them alive).
    void ShowPrepared(const TPreparedPages *pages);
    void SetZoom(double factor); // 1.0 = 100 %: the sheet at its paper size
    double Zoom() const;
    int CurrentPage() const; // 1-based; 0 with no sheets
    int PageCount() const;
    void SetCurrentPage(int page);
    // Device pixels per report unit at the present zoom.
    double Scale() const;
    // Where sheet `index` (0-based) lies on the scrolled desk.
    QRect SheetRect(int index) const;
    QScrollArea *Area() const { return Scroller; }

signals:
    // The shown sheet, the sheet count or the zoom changed.
    void PageChanged();

private:
    friend class TPreviewCanvas;
    void Relayout();
    void ScrollToPage(int page);
    void FollowScroll();
    void PaintDesk(QPainter &painter, const QRect &exposed) const;

    QScrollArea *Scroller = nullptr;
    TPreviewCanvas *Canvas = nullptr;
    const TPreparedPages *Pages = nullptr;
    double ZoomFactor = 1.0;
    int Current = 0;
    std::vector<QRect> Places;
    bool Scrolling = false;
};

} // namespace Report
