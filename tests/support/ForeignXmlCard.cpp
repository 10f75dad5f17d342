/*
 * Loads an XML ECG card, alters parts of it in memory and saves the result under another path.
 * Rewrite decodes the Base64 text of the stream elements one after another, lets MakeForeignHeader
 * overwrite header fields of the main stream, puts a fixed conclusion in place of the report, and
 * wraps the bytes again. Size and Crc are set last, from the altered bytes, so that they match the
 * new content.
 */
#include "ForeignXmlCard.h"

#include "TestFiles.h"
#include "Common/CrcUnit.h"
#include "card/EcgCardRecords.h"

#include <pugixml.hpp>

#include <cstring>
#include <sstream>
#include <string>

namespace ForeignXmlCard {

namespace {

// Repeats the text until the field is full and leaves no terminating zero: "24" in a five-byte
// field becomes "24242". The text must not be empty, since its length is the divisor.
void Fill(uint8_t *field, size_t size, const char *text)
{
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < size; ++i)
        field[i] = static_cast<uint8_t>(text[i % n]);
}

// Writes through a struct pointer into the array itself, so the caller must first make sure that
// it holds a whole header.
void MakeForeignHeader(QByteArray &main)
{
    auto *h = reinterpret_cast<TEcgCardHeader *>(main.data());
    h->StThresholdsValid = 1;
    h->StRiseThreshold = 160;
    h->StDropThreshold = 90;
    h->StPointsValid = 1;
    h->StBaselinePoint = 80;
    h->StJPoint = 10;
    h->StLevelPoint = 5;
    h->PeriodStored = 1;
    h->PeriodDay = 0;
    EcgCardLayout::SetU16(h->PeriodBegin, 2000);
    EcgCardLayout::SetU16(h->PeriodEnd, 100);
    Fill(h->Address, sizeof h->Address, "Lenina 5 ");
    Fill(h->ExamMode, sizeof h->ExamMode, "24");
    std::memset(h->Age, 0, sizeof h->Age);
    std::memcpy(h->Age, " 054 ", 5);
    std::memset(h->Sex, 0, sizeof h->Sex);
    std::memcpy(h->Sex, "\x86", 1); // "Ж" in code page 866
    std::memset(h->Zero350, 0x20, sizeof h->Zero350);
    std::memset(h->Zero1400, 0xFF, sizeof h->Zero1400);
    std::memcpy(h->DeviceTag, "KARD", 4);
    // The two leads get sawtooths of different periods, 57 and 41 entries, with values within
    // 100..156 and 110..150.
    for (size_t i = 0; i < sizeof h->StLead1; ++i) {
        h->StLead1[i] = static_cast<uint8_t>(100 + i % 57);
        h->StLead2[i] = static_cast<uint8_t>(150 - i % 41);
    }
}

// Each line begins with its break and a last break closes the text: 60 bytes give 80 characters,
// so one line of 76 and one of 4.
std::string Wrapped(const QByteArray &bytes)
{
    const QByteArray base64 = bytes.toBase64();
    std::string text;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        text += "\r\n" + base64.mid(i, 76).toStdString();
    return text + "\r\n";
}

} // namespace

bool Rewrite(const QString &source, const QString &target)
{
    const QByteArray bytes = TestFiles::ReadBytes(source);
    pugi::xml_document doc;
    if (bytes.isEmpty() || !doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_full))
        return false;
    pugi::xml_node card = doc.child("Карта");
    card.child("Инфо_о_карте").child("Программа_создавшая_карту").text().set("KardioLab 3.1");
    card.child("Инфо_о_карте").child("Программа_изменившая_карту").text().set("KardioLab 3.1");
    pugi::xml_node data = card.child("Исследование_экг").child("Данные_исследования");
    for (pugi::xml_node e = data.first_child(); e; e = e.next_sibling()) {
        QByteArray stream = QByteArray::fromBase64(e.text().get());
        if (std::strcmp(e.name(), "Файл_карты") == 0) {
            // Checked before the header is overwritten; the target has not been touched at this
            // point.
            if (stream.size() < EcgCardLayout::HeaderSize)
                return false;
            MakeForeignHeader(stream);
        } else if (std::strcmp(e.name(), "Файл_отчета") == 0) {
            // A conclusion of two lines in code page 1251, the last without
            // its line end.
            stream = QByteArray("\xD0\xE8\xF2\xEC \xF1\xE8\xED\xF3\xF1\xEE\xE2\xFB\xE9.\r\n\xC1\xEB\xEE\xEA\xE0\xE4 "
                                "\xED\xE5\xF2");
        }
        e.text().set(Wrapped(stream).c_str());
        // Counts the decoded bytes, not the Base64 characters.
        e.attribute("Size").set_value(QByteArray::number(stream.size()).constData());
        e.attribute("Crc").set_value(QByteArray::number(Crc32(stream), 16).toLower().constData());
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_write_bom, pugi::encoding_utf8);
    const std::string text = out.str();
    return TestFiles::WriteBytes(target, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace ForeignXmlCard
