#pragma once
// What a spreadsheet reader sees of a worksheet of an .xlsx file, read from
// the file's own XML: the columns' widths and the rows' heights it
// sets (Excel's defaults where it sets none), the cells that hold a value
// with the area each covers (a merged range from its first cell), the cell
// borders as drawn lines (inner sides of a merged range left out), the
// pictures' places from their cell anchors and as their drawing states them,
// and the manual page breaks. All places are in pixels at 96 dpi from the
// worksheet's top-left corner.
#include <QLineF>
#include <QRectF>
#include <QString>

#include <vector>

struct TXlsxCell {
    int Row = 0, Col = 0; // 0-based
    QRectF Area;
    QString Text; // shared or inline string, or the number as written
    bool Wraps = false;   // its format breaks its text into lines
    bool Shrinks = false; // its format shrinks its text to the cell's width
};

struct TXlsxGeometry {
    QString Name;                    // the worksheet's tab
    std::vector<double> ColumnEdges; // left edge of each column, then the last one's right edge
    std::vector<double> RowEdges;    // top edge of each row, then the last one's bottom edge
    std::vector<TXlsxCell> Cells;    // cells holding a value
    std::vector<QRectF> Pictures;      // from the cells each picture is anchored to
    std::vector<QRectF> PictureFrames; // the same pictures by their drawing's offset and extent
    std::vector<QLineF> Borders; // each side of a cell that has a border
    std::vector<int> RowBreaks; // rows that start a new printed page
    QString Error;              // what could not be read

    // Pairs of pictures whose areas share more than `slack` pixels each way.
    int OverlappingPictures(double slack = 0.5) const;
    // Cells with a value that lie, partly or whole, under a picture.
    std::vector<TXlsxCell> CellsUnderPictures(double slack = 0.5) const;
    // Whether the borders draw the whole of `line` (horizontal or
    // vertical), within `slack` pixels.
    bool BordersCover(const QLineF &line, double slack = 1.0) const;
    // The lowest edge of any picture, by its anchor or its frame, in EMU
    // (9525 a pixel) below the worksheet's top.
    double DeepestDrawingEmu() const;
    // Pictures whose stated frame lies more than `slack` pixels off the
    // place their anchor gives.
    int FramesOffTheirAnchors(double slack = 1.0) const;
};

// Every worksheet in the workbook's order; `error` tells what could not be
// read of the file as a whole.
std::vector<TXlsxGeometry> ReadXlsxWorksheets(const QString &path, QString *error = nullptr);
// The first worksheet.
TXlsxGeometry ReadXlsxGeometry(const QString &path);

// The workbook at `path` copied to `out` with, on each worksheet (in the
// workbook's order), everything above row `fromRows[i]` (0-based) taken
// away: its cells, merged ranges and pictures. The rows keep their heights
// and the page breaks stay, so what is left stands as deep below its
// worksheet's top as before, while a reader has that much less to load.
// A worksheet beyond the list is left whole.
bool CutXlsxAboveRows(const QString &path, const QString &out, const std::vector<int> &fromRows,
                      QString *error = nullptr);
