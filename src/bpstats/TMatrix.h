#pragma once
// Small dense matrix of doubles with value semantics. It serves the cosinor
// least-squares fits only (3 x 3 and 5 x 5 normal matrices), so it keeps to
// exact cofactor arithmetic: no pivoting, no tolerance. Whether a nearly
// singular system is usable is the caller's decision.
#include <vector>

class TMatrix
{
public:
    // Negative sizes count as 0.
    TMatrix(int rows, int cols);

    int RowCount() const;
    // Length of row 0; std::out_of_range("vector") when there are no rows.
    int ColCount() const;

    // Checked access; std::out_of_range("vector") for an index outside the
    // matrix, negative ones included.
    double Get(int row, int col) const;
    void Set(int row, int col, double value);

    void DeleteRow(int row);
    void DeleteCol(int col);
    // In place: the row goes, then the column.
    void Minor(int row, int col);

    // Cofactor expansion down column 0; std::runtime_error("Det: Wrong matrix
    // size") when the matrix is not square.
    double Det() const;
    void Scale(double x);
    // this := B x this (the argument is the left factor);
    // std::runtime_error("Mul: Wrong matrix size") when the sizes do not fit.
    void Mul(const TMatrix &B);
    void Transpose();
    // false, and the matrix unchanged, when the determinant is exactly 0.
    bool Inverse();

private:
    std::vector<std::vector<double>> Rows;
};
