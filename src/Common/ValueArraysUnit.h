#pragma once
// Per-column, per-row and per-cell stores of the text table. They grow when a
// value is stored beyond their size and answer a neutral value (0, empty text,
// empty alignment) for any position never stored, negative ones included, so
// the table never sizes them ahead and a lookup never fails.
#include <QString>
#include <cstdint>
#include <vector>

enum TCellAlignment { caLeft, caHCenter, caRight, caTop, caVCenter, caBottom };

// Set of TCellAlignment, bit n for member n.
class TCellAlignments
{
public:
    constexpr TCellAlignments() = default;
    constexpr TCellAlignments(std::initializer_list<TCellAlignment> members)
    {
        for (TCellAlignment m : members)
            m_bits |= uint8_t(1u << m);
    }
    static constexpr TCellAlignments FromByte(uint8_t bits)
    {
        TCellAlignments a;
        a.m_bits = bits;
        return a;
    }
    constexpr bool Contains(TCellAlignment m) const { return m_bits & (1u << m); }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr uint8_t Byte() const { return m_bits; }
    constexpr bool operator==(const TCellAlignments &) const = default;

private:
    uint8_t m_bits = 0;
};

class TVeltIntArray
{
public:
    int32_t GetItem(int32_t position) const;
    void SetItem(int32_t position, int32_t value);
    int32_t Size() const { return int32_t(m_items.size()); }

private:
    std::vector<int32_t> m_items;
};

namespace ValueArraysDetail {
// Ragged two-level store shared by the text and alignment tables.
template <typename T>
class RaggedTable
{
public:
    T Get(int32_t col, int32_t row) const
    {
        if (col < 0 || row < 0 || size_t(col) >= m_cols.size())
            return T();
        const auto &column = m_cols[size_t(col)];
        return size_t(row) < column.size() ? column[size_t(row)] : T();
    }
    void Set(int32_t col, int32_t row, const T &value)
    {
        if (col < 0 || row < 0)
            return;
        if (size_t(col) >= m_cols.size())
            m_cols.resize(size_t(col) + 1);
        auto &column = m_cols[size_t(col)];
        if (size_t(row) >= column.size())
            column.resize(size_t(row) + 1);
        column[size_t(row)] = value;
    }
    int32_t ColumnCount() const { return int32_t(m_cols.size()); }
    int32_t ColumnLength(int32_t col) const
    {
        return col >= 0 && size_t(col) < m_cols.size() ? int32_t(m_cols[size_t(col)].size()) : 0;
    }

private:
    std::vector<std::vector<T>> m_cols;
};
} // namespace ValueArraysDetail

class TVeltStringTable
{
public:
    QString GetCell(int32_t col, int32_t row) const { return m_table.Get(col, row); }
    void SetCell(int32_t col, int32_t row, const QString &text) { m_table.Set(col, row, text); }
    int32_t ColumnCount() const { return m_table.ColumnCount(); }
    int32_t ColumnLength(int32_t col) const { return m_table.ColumnLength(col); }

private:
    ValueArraysDetail::RaggedTable<QString> m_table;
};

class TVeltAlignTable
{
public:
    TCellAlignments GetCell(int32_t col, int32_t row) const { return m_table.Get(col, row); }
    void SetCell(int32_t col, int32_t row, TCellAlignments set) { m_table.Set(col, row, set); }
    int32_t ColumnCount() const { return m_table.ColumnCount(); }
    int32_t ColumnLength(int32_t col) const { return m_table.ColumnLength(col); }

private:
    ValueArraysDetail::RaggedTable<TCellAlignments> m_table;
};
