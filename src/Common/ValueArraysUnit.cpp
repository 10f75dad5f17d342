/*
 * Bounds-checked access to a vector of integers: storing at position 5 of an empty array makes six
 * items, five of them 0.
 */
#include "ValueArraysUnit.h"

int32_t TVeltIntArray::GetItem(int32_t position) const
{
    if (position < 0 || size_t(position) >= m_items.size())
        return 0;
    return m_items[size_t(position)];
}

void TVeltIntArray::SetItem(int32_t position, int32_t value)
{
    if (position < 0)
        return;
    if (size_t(position) >= m_items.size())
        m_items.resize(size_t(position) + 1, 0);
    m_items[size_t(position)] = value;
}
