/*
 * Encodes a palette picture as PNG or GIF bytes in memory while its rows arrive, so the caller
 * need not hold the whole picture. A stream is created with the final size and palette, takes
 * bands from top to bottom through AddRows, and gives up its bytes in Finish once exactly Height
 * rows are in. The library's write callback appends each piece of output to Bytes. Good carries
 * failure between the calls: after a failed set-up or a refused band, AddRows returns false and
 * Finish returns an empty array.
 */
#include "ReportPictureStream.h"

#include <QImage>

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <vector>

namespace Report {

namespace {

class TPng4Stream : public TPictureStream {
public:
    // Row holds one packed line, rounded up to whole bytes: a width of 5 needs 3, the last byte
    // carrying a single pixel.
    TPng4Stream(int width, int height, const QList<QRgb> &palette, int dpmX, int dpmY)
        : Width(width), Height(height), Row(size_t((width + 1) / 2))
    {
        Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        Info = Png ? png_create_info_struct(Png) : nullptr;
        if (!Info || width <= 0 || height <= 0 || palette.size() > 16)
            return;
        // libpng reports its failures by jumping back to the last setjmp; nothing
        // with a destructor is made between it and the library's calls.
        if (setjmp(png_jmpbuf(Png)))
            return;
        // libpng keeps the address of Bytes, so the stream must stay where it was built.
        png_set_write_fn(
            Png, &Bytes,
            [](png_structp p, png_bytep data, png_size_t length) {
                static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data),
                                                                      static_cast<qsizetype>(length));
            },
            [](png_structp) {});
        png_set_compression_level(Png, 9);
        png_set_IHDR(Png, Info, png_uint_32(width), png_uint_32(height), 4, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color colours[16] = {};
        for (int i = 0; i < palette.size(); ++i)
            colours[i] = png_color{png_byte(qRed(palette[i])), png_byte(qGreen(palette[i])), png_byte(qBlue(palette[i]))};
        // A palette picture needs at least one entry, so an empty palette is written as a single
        // black one.
        png_set_PLTE(Png, Info, colours, std::max(1, int(palette.size())));
        if (dpmX > 0)
            png_set_pHYs(Png, Info, png_uint_32(dpmX), png_uint_32(dpmY), PNG_RESOLUTION_METER);
        png_write_info(Png, Info);
        Good = true;
    }
    ~TPng4Stream() override { png_destroy_write_struct(&Png, &Info); }

    bool AddRows(const QImage &indexed) override
    {
        if (!Good || indexed.width() != Width || indexed.format() != QImage::Format_Indexed8 ||
            Written + indexed.height() > Height)
            return Good = false;
        // The constructor's jump target died when it returned, so each method that calls the
        // library sets its own.
        if (setjmp(png_jmpbuf(Png)))
            return Good = false;
        // Two pixels a byte, the left one in the high half.
        for (int y = 0; y < indexed.height(); ++y) {
            const uchar *src = indexed.constScanLine(y);
            std::fill(Row.begin(), Row.end(), png_byte(0));
            // Pixels 1, 2, 15 pack to 0x12, 0xF0. They are OR-ed in, hence the clearing above, and
            // the mask keeps an index over 15 out of its neighbour's half.
            for (int x = 0; x < Width; ++x)
                Row[size_t(x / 2)] |= png_byte((src[x] & 0x0F) << (x % 2 ? 0 : 4));
            png_write_row(Png, Row.data());
        }
        Written += indexed.height();
        return true;
    }

    QByteArray Finish() override
    {
        if (!Good || Written != Height)
            return {};
        if (setjmp(png_jmpbuf(Png)))
            return {};
        png_write_end(Png, Info);
        // A second Finish, or rows added after it, now fails.
        Good = false;
        return Bytes;
    }

private:
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    const int Width, Height;
    int Written = 0;
    bool Good = false;
    QByteArray Bytes;
    std::vector<png_byte> Row;
};

class TGifStream : public TPictureStream {
public:
    TGifStream(int width, int height, const QList<QRgb> &palette) : Width(width), Height(height)
    {
        // The returned count tells giflib that all bytes were taken; a different one counts as a
        // write error.
        auto write = [](GifFileType *gif, const GifByteType *data, int length) -> int {
            static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
            return length;
        };
        int err = 0;
        Gif = EGifOpen(&Bytes, write, &err);
        if (!Gif || width <= 0 || height <= 0 || palette.size() > 256)
            return;
        // GIF colour tables hold a power of two entries: 16 colours stay 16, while 17 grow to 32
        // with the rest black.
        int colours = 2;
        while (colours < palette.size())
            colours *= 2;
        ColorMapObject *map = GifMakeMapObject(colours, nullptr);
        for (int i = 0; i < colours; ++i) {
            const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
            map->Colors[i] = GifColorType{static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                          static_cast<GifByteType>(qBlue(c))};
        }
        Good = EGifPutScreenDesc(Gif, width, height, 8, 0, map) == GIF_OK &&
               EGifPutImageDesc(Gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        // giflib made its own copy of the map for the screen descriptor, so this one is still ours
        // to free.
        GifFreeMapObject(map);
    }
    ~TGifStream() override
    {
        int err = 0;
        if (Gif)
            EGifCloseFile(Gif, &err);
    }

    bool AddRows(const QImage &indexed) override
    {
        if (!Good || indexed.width() != Width || indexed.format() != QImage::Format_Indexed8 ||
            Written + indexed.height() > Height)
            return Good = false;
        for (int y = 0; Good && y < indexed.height(); ++y)
            Good = EGifPutLine(Gif, const_cast<GifByteType *>(indexed.constScanLine(y)), Width) == GIF_OK;
        Written += indexed.height();
        return Good;
    }

    QByteArray Finish() override
    {
        if (!Good || Written != Height)
            return {};
        int err = 0;
        // Closing writes the GIF's trailer through the callback, so Bytes is complete only
        // afterwards. It also releases Gif, which is nulled to keep the destructor from closing it
        // twice.
        const bool closed = EGifCloseFile(Gif, &err) == GIF_OK;
        Gif = nullptr;
        Good = false;
        return closed ? Bytes : QByteArray();
    }

    QString Error() const { return Gif ? QString::fromUtf8(GifErrorString(Gif->Error)) : QString(); }

private:
    GifFileType *Gif = nullptr;
    const int Width, Height;
    int Written = 0;
    bool Good = false;
    QByteArray Bytes;
};

} // namespace

// The result is never null; a failed set-up shows when AddRows returns false.
std::unique_ptr<TPictureStream> NewPng4Stream(int width, int height, const QList<QRgb> &palette, int dotsPerMeterX,
                                              int dotsPerMeterY)
{
    return std::make_unique<TPng4Stream>(width, height, palette, dotsPerMeterX, dotsPerMeterY);
}

std::unique_ptr<TPictureStream> NewGifStream(int width, int height, const QList<QRgb> &palette)
{
    return std::make_unique<TGifStream>(width, height, palette);
}

} // namespace Report
