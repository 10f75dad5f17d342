/*
 * Does matrix arithmetic on a vector of row vectors and raises index and size errors as
 * exceptions. Det and Inverse work on copies that Minor cuts down in place, and Inverse is put
 * together from Det, Transpose and Scale. Mul, Transpose and Inverse build their result apart and
 * move it in at the end.
 */
#include "TMatrix.h"

#include <stdexcept>

namespace {

[[noreturn]] void RangeError()
{
    throw std::out_of_range("vector");
}

} // namespace

TMatrix::TMatrix(int rows, int cols)
    : Rows(rows > 0 ? static_cast<size_t>(rows) : 0,
           std::vector<double>(cols > 0 ? static_cast<size_t>(cols) : 0, 0.0))
{
}

int TMatrix::RowCount() const
{
    return static_cast<int>(Rows.size());
}

int TMatrix::ColCount() const
{
    if (Rows.empty())
        RangeError();
    return static_cast<int>(Rows[0].size());
}

double TMatrix::Get(int row, int col) const
{
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= Rows.size()
        || static_cast<size_t>(col) >= Rows[static_cast<size_t>(row)].size())
        RangeError();
    return Rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TMatrix::Set(int row, int col, double value)
{
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= Rows.size()
        || static_cast<size_t>(col) >= Rows[static_cast<size_t>(row)].size())
        RangeError();
    Rows[static_cast<size_t>(row)][static_cast<size_t>(col)] = value;
}

void TMatrix::DeleteRow(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= Rows.size())
        RangeError();
    Rows.erase(Rows.begin() + row);
}

void TMatrix::DeleteCol(int col)
{
    if (col < 0)
        RangeError();
    // The check covers all rows before the first erase, so a column that does not fit throws with
    // no row shortened.
    for (const auto &r : Rows)
        if (static_cast<size_t>(col) >= r.size())
            RangeError();
    for (auto &r : Rows)
        r.erase(r.begin() + col);
}

void TMatrix::Minor(int row, int col)
{
    DeleteRow(row);
    DeleteCol(col);
}

double TMatrix::Det() const
{
    const int n = RowCount();
    if (n != ColCount())
        throw std::runtime_error("Det: Wrong matrix size");
    if (n == 1)
        return Rows[0][0];
    double sum = 0.0;
    // Each level copies the matrix and drops row i and column 0. For the rows (4, 7) and (2, 6)
    // the sum is 4 * 6 - 2 * 7 = 10. The work grows as the factorial of n: a 5 x 5 matrix ends in
    // 120 determinants of size 1.
    for (int i = 0; i < n; ++i) {
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        TMatrix m(*this);
        m.Minor(i, 0);
        sum += (sign * Rows[static_cast<size_t>(i)][0]) * m.Det();
    }
    return sum;
}

void TMatrix::Scale(double x)
{
    for (auto &r : Rows)
        for (double &v : r)
            v *= x;
}

void TMatrix::Mul(const TMatrix &B)
{
    // B's columns must match the rows of this matrix: a 3 x 1 column multiplied by a 3 x 3 B stays
    // 3 x 1.
    const int inner = RowCount();
    if (inner != B.ColCount())
        throw std::runtime_error("Mul: Wrong matrix size");
    const int rows = B.RowCount();
    const int cols = ColCount();
    TMatrix result(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < cols; ++k) {
            double s = 0.0;
            for (int j = 0; j < inner; ++j)
                s += Rows[static_cast<size_t>(j)][static_cast<size_t>(k)]
                     * B.Rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
            result.Rows[static_cast<size_t>(i)][static_cast<size_t>(k)] = s;
        }
    *this = std::move(result);
}

void TMatrix::Transpose()
{
    const int rows = RowCount();
    // ColCount throws when there are no rows, so that case is caught here and the matrix stays 0 x
    // 0.
    const int cols = rows > 0 ? ColCount() : 0;
    TMatrix t(cols, rows);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            t.Rows[static_cast<size_t>(j)][static_cast<size_t>(i)] =
                Rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
    *this = std::move(t);
}

bool TMatrix::Inverse()
{
    const double d = Det();
    if (d == 0.0)
        return false;
    const int n = RowCount();
    TMatrix c(*this);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            TMatrix m(*this);
            m.Minor(i, j);
            const double s = ((i + j) % 2 == 0) ? 1.0 : -1.0;
            c.Rows[static_cast<size_t>(i)][static_cast<size_t>(j)] = m.Det() * s;
        }
    // Up to here c holds the cofactors; transposed and divided by the determinant they are the
    // inverse. The rows (4, 7) and (2, 6) have the cofactors (6, -2) and (-7, 4) and become (0.6,
    // -0.7) and (-0.2, 0.4).
    c.Transpose();
    c.Scale(1.0 / d);
    *this = std::move(c);
    return true;
}
