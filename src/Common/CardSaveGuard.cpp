#include "CardSaveGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

namespace CardSaveGuard {

namespace {

struct TOpenCard {
    QPointer<QObject> Window;
    std::function<QString()> Path;
    std::function<bool()> Modified;
};

std::vector<TOpenCard> &OpenCards()
{
    static std::vector<TOpenCard> cards;
    return cards;
}

// Two names of one file: the same file through links and relative parts.
QString Canonical(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

TCardFiles TakeIdentity(const std::vector<QString> &paths)
{
    TCardFiles files;
    files.reserve(paths.size());
    for (const QString &path : paths)
        files.emplace_back(path, FileIdentity::Take(path));
    return files;
}

TDecision Decide(const TCardFiles &known)
{
    bool missing = false;
    for (const auto &[path, identity] : known) {
        const FileIdentity::TState state = FileIdentity::Compare(identity, path);
        if (!identity.Known) {
            // A file the card did not have: something new in its place is
            // not ours to overwrite.
            if (state != FileIdentity::TState::Missing)
                return TDecision::SaveBeside;
            continue;
        }
        if (state == FileIdentity::TState::Changed)
            return TDecision::SaveBeside;
        if (state == FileIdentity::TState::Missing)
            missing = true;
    }
    return missing ? TDecision::SaveWhole : TDecision::Save;
}

bool ReadUnchanged(const TCardFiles &known, TFileBytes &bytes)
{
    bytes.clear();
    if (known.empty())
        return false;
    for (const auto &[path, identity] : known) {
        bool same = true;
        if (!identity.Known) {
            same = FileIdentity::Compare(identity, path) == FileIdentity::TState::Missing;
        } else {
            QByteArray read;
            const FileIdentity::TFileIdentity now = FileIdentity::ReadWhole(path, read);
            // The same bytes are the card whatever file holds them now;
            // without a digest only the very file read, unchanged, is.
            same = now.Known && (identity.Digest.isEmpty() ? now == identity : now.Digest == identity.Digest);
            if (same)
                bytes.emplace_back(path, std::move(read));
        }
        if (!same) {
            bytes.clear();
            return false;
        }
    }
    return true;
}

QString BesideTag() { return QStringLiteral("сохранено"); }

QString ChangedText(const QString &cardPath, const QString &savedPath)
{
    return QStringLiteral("Файл карты на диске изменился после её открытия (заменён другим файлом или "
                          "изменён другой программой):\n%1\n\nЧтобы ничего не затереть, карта сохранена "
                          "в новый файл:\n%2")
        .arg(cardPath, savedPath);
}

QString RemovedText(const QString &cardPath)
{
    return QStringLiteral("Файл карты был удалён или перемещён после её открытия:\n%1\n\n"
                          "Карта записана в нём заново целиком.")
        .arg(cardPath);
}

QString NoticeText(TDecision decision, const QString &cardPath, const QString &savedPath)
{
    switch (decision) {
    case TDecision::SaveBeside: return ChangedText(cardPath, savedPath);
    case TDecision::SaveWhole: return RemovedText(cardPath);
    case TDecision::Save: break;
    }
    return QString();
}

QString FailedText(const QString &cardPath, const QString &cause)
{
    QString text = QStringLiteral("Ошибка при сохранении карты");
    if (!cardPath.isEmpty())
        text += QStringLiteral(":\n") + cardPath;
    if (!cause.isEmpty())
        text += QStringLiteral("\n") + cause;
    return text;
}

void RegisterOpenCard(QObject *window, std::function<QString()> path, std::function<bool()> modified)
{
    UnregisterOpenCard(window);
    OpenCards().push_back({window, std::move(path), std::move(modified)});
    QObject::connect(window, &QObject::destroyed, window, [window] { UnregisterOpenCard(window); });
}

void UnregisterOpenCard(QObject *window)
{
    auto &cards = OpenCards();
    std::erase_if(cards, [window](const TOpenCard &card) { return card.Window.isNull() || card.Window == window; });
}

std::optional<bool> OpenCardModified(const QString &path)
{
    const QString wanted = Canonical(path);
    std::optional<bool> found;
    for (const TOpenCard &card : OpenCards()) {
        if (card.Window.isNull())
            continue;
        const QString open = card.Path();
        if (open.isEmpty() || Canonical(open) != wanted)
            continue;
        found = found.value_or(false) || card.Modified();
    }
    return found;
}

QString OpenWindowNote(const QString &path)
{
    // A link at the path is replaced itself: the card a window has open
    // through it is not touched.
    if (QFileInfo(path).isSymLink())
        return QString();
    const std::optional<bool> modified = OpenCardModified(path);
    if (!modified)
        return QString();
    return *modified ? QStringLiteral("\n\nЭта карта открыта в окне программы и содержит несохранённые "
                                      "изменения; окно сохранит их в отдельный файл, не затирая новую карту.")
                     : QStringLiteral("\n\nЭта карта открыта в окне программы.");
}

QString OverwriteQuestion(const QString &path)
{
    return QStringLiteral("Файл карты уже присутствует. Перезаписать?\n") + QDir::toNativeSeparators(path)
           + OpenWindowNote(path);
}

} // namespace CardSaveGuard
