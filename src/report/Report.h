#pragma once
// The program's report engine: a report definition is a list of A4 page
// templates, each a stack of bands (report title, page header with its child
// bands, data bands over user data sets, page footer) holding memos, pictures
// and lines found by their names. Preparing it lays the bands out sheet by
// sheet and leaves a list of prepared sheets.
//
// A definition carries no code: what a report's events do is plain C++ set
// on the hooks below (begin of the document, before and after an object
// prints, the value of a bracketed name).
#include "ReportSheet.h"

#include <QObject>
#include <QPicture>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Report {

class TBand;

// The width of a one-line text in report units.
double TextWidth(const QFont &font, const QString &text);

class TReportObject {
public:
    enum TKind { Memo, Picture, Line };
    TReportObject(TKind kind, const QString &name, const QRectF &rect) : Kind(kind), Name(name), Rect(rect) {}
    virtual ~TReportObject() = default;

    const TKind Kind;
    QString Name;
    QRectF Rect; // report units, relative to the band
    bool Visible = true;
    TBand *Band = nullptr;
    // The sides a frame draws (memos and pictures with Frame set).
    enum TSide : unsigned { LeftSide = 1, TopSide = 2, RightSide = 4, BottomSide = 8, AllSides = 15 };
    unsigned FrameSides = AllSides;
};

class TMemo : public TReportObject {
public:
    TMemo(const QString &name, const QRectF &rect, const QString &text)
        : TReportObject(Memo, name, rect), Text(text) {}
    QString Text;         // may hold [name] variables
    QFont Font{QStringLiteral("Arial"), 10};
    int Flags = Qt::AlignLeft | Qt::AlignTop;
    // The text holds the template's own tags (<b>, <br>); every value put
    // into it is escaped first, so only the template's tags render.
    bool AllowHtml = false;
    // Text set by an event from the card (a name, a class text): printed as
    // it stands, brackets and all.
    bool Literal = false;
    // The memo grows downwards to hold its text (and its band with it).
    bool Stretch = false;
    bool Frame = false;
    QColor Color = Qt::black;
    // Room kept free between the frame and the text, left and right, in
    // report units (pixels at 96 dpi).
    double GapX = 0;
    // Where the text of a memo placed at `outer` goes.
    QRectF TextRect(const QRectF &outer) const { return outer.adjusted(GapX, 0, -GapX, 0); }
};

class TPicture : public TReportObject {
public:
    TPicture(const QString &name, const QRectF &rect) : TReportObject(Picture, name, rect) {}
    QImage Image; // drawn stretched into the rectangle
    // When set, drawn for each device into the rectangle instead of the image.
    TDrawing Drawing;
    bool Frame = false;
};

class TLine : public TReportObject {
public:
    // A line from the rectangle's top-left to its bottom-right corner (a
    // rectangle of zero height or width is a horizontal or vertical line).
    TLine(const QString &name, const QRectF &rect) : TReportObject(Line, name, rect) {}
    double Width = 1.0;
    QColor Color = Qt::black;
};

// A data set of the report's user: a record count and the current record.
class TUserDataSet {
public:
    explicit TUserDataSet(const QString &name) : Name(name) {}
    QString Name;
    int RangeEndCount = 1;
    int RecNo = 0;
};

class TBand {
public:
    enum TKind { ReportTitle, PageHeader, MasterData, Child, PageFooter };
    TBand(TKind kind, const QString &name, double height) : Kind(kind), Name(name), Height(height) {}

    TMemo *AddMemo(const QString &name, const QRectF &rect, const QString &text);
    TPicture *AddPicture(const QString &name, const QRectF &rect);
    TLine *AddLine(const QString &name, const QRectF &rect);

    const TKind Kind;
    QString Name;
    double Height;
    bool Visible = true;
    // Data band: printed once per record of the data set (once without one).
    TUserDataSet *DataSet = nullptr;
    // Printed right below this band, on the same conditions.
    TBand *ChildBand = nullptr;
    // Starts a new sheet before printing, unless the sheet is still empty.
    bool StartNewPage = false;
    // Holds the column heads of the table printed below it: what it prints
    // is marked so on the sheet, for the writers whose reader repeats a
    // table's heads on each page the table runs on to.
    bool TableHead = false;
    // A row of the table whose column heads this band holds: on every
    // further sheet the table runs on to (a row moved there whole, or the
    // rest of a row a sheet's end cut), the heads print again under the
    // page header, so each part of the table a sheet holds begins with
    // them. A band named so by a row prints only then, never in the page's
    // own run of bands.
    TBand *RepeatHead = nullptr;
    std::vector<std::unique_ptr<TReportObject>> Objects;
};

class TReportPage {
public:
    TReportPage();
    TBand *AddBand(TBand::TKind kind, const QString &name, double height);
    QString Name;
    // A hidden page prints nothing.
    bool Visible = true;
    // Goes on below the previous page's last band instead of starting a new
    // sheet (with the header and footer of the sheet it continues).
    bool ContinuePrevious = false;
    QSizeF PaperMm{210.0, 297.0};
    double MarginMm[4] = {10.0, 10.0, 10.0, 10.0}; // left, top, right, bottom
    std::vector<std::unique_ptr<TBand>> Bands;
};

class TReport : public QObject {
    Q_OBJECT
public:
    explicit TReport(QObject *parent = nullptr);
    ~TReport() override;

    TReportPage *AddPage(const QString &name = QString());
    TUserDataSet *AddDataSet(const QString &name);
    int PageCount() const { return static_cast<int>(Pages.size()); }

    // Lookups by component name; null when none has it.
    TReportPage *FindPage(const QString &name) const;
    TReportObject *FindObject(const QString &name) const;
    TMemo *FindMemo(const QString &name) const;
    TPicture *FindPicture(const QString &name) const;
    TBand *FindBand(const QString &name) const;
    TUserDataSet *FindDataSet(const QString &name) const;

    // Lays the report out again (the previous result is dropped). False when
    // the preparation was stopped; the sheets made until then stay.
    bool PrepareReport();
    // Sheets made so far in this pass (while preparing).
    int PassSheetCount() const { return Prepared.GetCount(); }
    // Asks a running preparation to end after the band it is printing.
    void StopReport() { StopRequested = true; }
    bool IsPreparing() const { return Preparing; }

    TPreparedPages &PreviewPages() { return Prepared; }
    const TPreparedPages &PreviewPages() const { return Prepared; }

    // During preparation: the height left for bands on the current sheet
    // (above the page footer), and the 1-based sheet number.
    double FreeSpace() const;
    int CurrentPage() const { return PageNo; }
    // During preparation: the room a new sheet of the current page gives the
    // bands below its header, as the last sheet started had it.
    double SheetBodySpace() const { return SheetBodyNow; }
    // Moves where the next band prints by `delta` (negative: up) on the
    // current sheet.
    void MovePrintPosition(double delta);

    QString DocumentName;

    // Two passes: the first only counts (its sheets are dropped), the final
    // one makes the sheets; events can tell them apart.
    bool TwoPass = false;
    bool FinalPass() const { return IsFinalPass; }

    // ---- Hooks (the report's events) -----------------------------------
    std::function<void()> OnBeginDoc;
    // Bands and objects before they print: may change visibility, text,
    // width, picture. A band's hook gets a null object and the band.
    std::function<void(TBand *band, TReportObject *object)> OnBeforePrint;
    std::function<void(TBand *band, TReportObject *object)> OnAfterPrint;
    // The value of a bracketed name other than Page and TotalPages; nullopt
    // when the report does not know it.
    std::function<std::optional<QString>(const QString &name)> OnGetValue;
    // A page that binds this data set begins (before its header prints).
    std::function<void(TUserDataSet *dataSet)> OnDataSetFirst;

    // A band's height as it would print now (its stretching memos and
    // pictures included), for events that fit bands to the sheet.
    double CalcHeight(TBand &band);

    // The text a memo prints with its variables filled (values escaped for a
    // memo that renders tags). Public for the previews of single memos.
    QString ExpandText(const TMemo &memo, bool *waitsForTotal = nullptr);

private:
    struct TLayout;
    void PreparePage(TReportPage &page, TLayout &layout, TReportPage *continued);
    void NewSheet(TReportPage &page, TLayout &layout);
    void FinishSheet(TReportPage &page, TLayout &layout);
    bool PrintBandChain(TReportPage &page, TBand *band, TLayout &layout);
    struct TArrangement;
    // `done`: the band's arrangement when it was already made for this place.
    // `skip`: the objects (texts running on over sheets) placed apart.
    void PlaceBand(TBand &band, double top, TSheet &sheet, const std::vector<const TReportObject *> &skip = {},
                   const TArrangement *done = nullptr);
    bool PrintSplitBand(TReportPage &page, TBand &band, double height, TLayout &layout);
    // A band that holds nothing but one stretching text (and lines).
    static bool TextOnly(const TBand &band);
    double BandHeight(TBand &band);
    TArrangement Arrange(TBand &band);
    void FillTotals();

    std::vector<std::unique_ptr<TReportPage>> Pages;
    std::vector<std::unique_ptr<TUserDataSet>> DataSets;
    TPreparedPages Prepared;
    bool PreparePass();
    bool StopRequested = false;
    bool Preparing = false;
    bool IsFinalPass = true;
    int PageNo = 0;
    double FreeSpaceNow = 0;
    double SheetBodyNow = 0;
    TLayout *Current = nullptr;
};

} // namespace Report
