#pragma once
// Folders that stand for memory cards in card readers: while the scope
// lives, the removable-drive list is exactly these folders (none, one, two),
// or no list at all. The folders are made when missing.
#include <QString>
#include <QStringList>

class TCardReaders
{
public:
    explicit TCardReaders(const QStringList &roots);
    ~TCardReaders();
    // Replaces the cards in the readers.
    void Set(const QStringList &roots);
    // The system gives no drive list at all.
    void Unreadable();

    TCardReaders(const TCardReaders &) = delete;
    TCardReaders &operator=(const TCardReaders &) = delete;
};
