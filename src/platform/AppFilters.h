#pragma once
// The program's application-wide event filters are children of the
// application, one of each kind: found by their kind, installed once.
#include <QApplication>

namespace AppFilters {

template <class T>
T *Find(const QApplication &app)
{
    return app.findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace AppFilters
