#include "PresCardSummary.h"

#include "PresCardDocument.h"
#include "PresCardNodes.h"
#include "Common/CodePage.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

bool ParsePresCardSummary(QByteArray bytes, TPresCardSummary *summary)
{
    pugi::xml_encoding encoding = pugi::encoding_auto;
    // Cards written in code page 1251 say so in their declaration, which the
    // parser does not understand: it gets them in UTF-8.
    if (PresCardDeclaresCp1251(bytes)) {
        bytes = CodePage::FromCp1251(bytes).toUtf8();
        encoding = pugi::encoding_utf8;
    }
    pugi::xml_document doc;
    // No DTD processing: entities from a DOCTYPE are never expanded.
    if (!doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), pugi::parse_default, encoding))
        return false;
    const pugi::xml_node root = doc.document_element();
    if (QString::fromUtf8(root.name()) != QStringLiteral("Карта"))
        return false;
    const pugi::xml_node patient = root.child("Инфо_о_пациенте");
    if (!root.child("Инфо_о_карте") || !patient)
        return false;
    const pugi::xml_node exam = root.child("Исследование_давления");
    if (!exam || !exam.child("Данные_исследования"))
        return false;
    const pugi::xml_node info = exam.child("Инфо_о_исследовании");
    if (!info)
        return false;
    for (const char *name : {"Инфо_о_исследовании", "Инфо_о_аппаратуре", "Инфо_о_клинике", "Параметры_анализа", "Выводы"})
        if (!info.child(name))
            return false;
    if (summary) {
        const pugi::xml_node inner = info.child("Инфо_о_исследовании");
        summary->PatientName = GetNodeText(patient.child("Имя"));
        summary->ExamDate = GetNodeText(inner.child("Дата_исследования"));
        summary->ExamTime = GetNodeText(inner.child("Время_начала"));
    }
    return true;
}

bool ReadPresCardSummary(const QString &path, TPresCardSummary *summary)
{
    // A pipe or a device would block or never end: only plain files are cards.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPresCardFileBytes)
        return false;
    QByteArray bytes = file.read(kMaxPresCardFileBytes + 1);
    if (bytes.size() > kMaxPresCardFileBytes)
        return false;
    return ParsePresCardSummary(std::move(bytes), summary);
}
