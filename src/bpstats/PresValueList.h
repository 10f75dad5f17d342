#pragma once
// A name=value text list: the values the blood-pressure window hands to the
// printed report and to the automatic conclusion. Keys keep the place of their
// first writing; writing a key again replaces its value, writing an empty
// value removes the key (readers take an absent key as the empty text).
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TPresValueList {
public:
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    int IndexOfName(const QString &name) const;
    QString Value(const QString &name) const;
    void SetValue(const QString &name, const QString &value);
    QString Name(int index) const { return m_items[size_t(index)].first; }
    QString ValueAt(int index) const { return m_items[size_t(index)].second; }
    // "name=value", one entry per key, in list order.
    QStringList Lines() const;

private:
    std::vector<std::pair<QString, QString>> m_items;
};
