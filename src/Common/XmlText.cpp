#include "XmlText.h"

#include <cstring>
#include <string>

namespace XmlText {

namespace {

// Length of the sound UTF-8 sequence at p (at most n bytes), 0 when it is not one.
int SequenceLength(const unsigned char *p, qsizetype n)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (n - 1 < more)
        return 0;
    for (int k = 1; k <= more; ++k) {
        const unsigned char b = p[k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return 0;
    }
    return more + 1;
}

// The value with every broken sequence replaced, or empty when it was sound.
bool Repaired(const char *value, std::string &out)
{
    const qsizetype n = static_cast<qsizetype>(std::strlen(value));
    if (FirstBadUtf8(value, n) < 0)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(value);
    out.clear();
    out.reserve(static_cast<size_t>(n) + 8);
    qsizetype i = 0;
    while (i < n) {
        const int len = SequenceLength(p + i, n - i);
        if (len > 0) {
            out.append(value + i, static_cast<size_t>(len));
            i += len;
        } else {
            // A surrogate encoded on its own (what a reference to one parses
            // into) was one character: one mark. Other broken bytes get one
            // mark each.
            const bool surrogate = p[i] == 0xED && n - i >= 3 && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF
                                   && p[i + 2] >= 0x80 && p[i + 2] <= 0xBF;
            out.append("\xEF\xBF\xBD");
            i += surrogate ? 3 : 1;
        }
    }
    return true;
}

void RepairTree(pugi::xml_node root)
{
    std::string fixed;
    pugi::xml_node n = root;
    // Iterative walk: a hostile card may nest deeper than the stack allows.
    while (n) {
        if (Repaired(n.value(), fixed))
            n.set_value(fixed.c_str());
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (Repaired(a.value(), fixed))
                a.set_value(fixed.c_str());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
}

class CrEscapingWriter : public pugi::xml_writer
{
public:
    QByteArray Bytes;
    void write(const void *data, size_t size) override
    {
        const char *p = static_cast<const char *>(data);
        const char *end = p + size;
        while (p < end) {
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
            if (!cr) {
                Bytes.append(p, end - p);
                break;
            }
            Bytes.append(p, cr - p);
            Bytes.append("&#13;");
            p = cr + 1;
        }
    }
};

} // namespace

qsizetype FirstBadUtf8(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = SequenceLength(p + i, size - i);
        if (len == 0)
            return i;
        i += len;
    }
    return -1;
}

void ReplaceBadUtf8(pugi::xml_document &doc)
{
    RepairTree(doc);
}

QByteArray SaveUtf8(const pugi::xml_document &doc, const char *indent, unsigned flags)
{
    CrEscapingWriter w;
    doc.save(w, indent, flags, pugi::encoding_utf8);
    return w.Bytes;
}

} // namespace XmlText
