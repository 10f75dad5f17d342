/*
 * Keeps a small text table as a vector of pairs searched from the front, so lines come out in
 * insertion order and names match regardless of case.
 */
#include "PresValueList.h"

int TPresValueList::IndexOfName(const QString &name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString TPresValueList::Value(const QString &name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : m_items[size_t(i)].second;
}

// Writing "sad" after "SAD" changes the value but keeps the place and the spelling "SAD"; an empty
// value for an unknown name does nothing.
void TPresValueList::SetValue(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            m_items.erase(m_items.begin() + i);
        return;
    }
    if (i >= 0)
        m_items[size_t(i)].second = value;
    else
        m_items.emplace_back(name, value);
}

QStringList TPresValueList::Lines() const
{
    QStringList lines;
    for (const auto &[name, value] : m_items)
        lines << name + QLatin1Char('=') + value;
    return lines;
}
