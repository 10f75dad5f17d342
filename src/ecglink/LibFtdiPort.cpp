/*
 * Drives an FTDI chip through libftdi1 behind the TFtdiPort interface. An object owns one libftdi
 * context for its whole life and has at most one device open in it. Received bytes reach the
 * caller in two moves: QueueStatus brings them from the chip into m_pending, and ReadData serves
 * from m_pending alone, so without a status call no new bytes appear. Devices are addressed by
 * position in a list that is built afresh for each lookup.
 */
#include "FtdiPort.h"

#include <ftdi.h>

#include <algorithm>

namespace {

// libftdi has no receive-queue query: the status call moves whatever the chip
// has into a local buffer (one bulk read returns after the latency timer when
// nothing is there) and reports that buffer's size.
class TLibFtdiPort : public TFtdiPort
{
public:
    explicit TLibFtdiPort(ftdi_context *ctx) : m_ctx(ctx) {}
    ~TLibFtdiPort() override
    {
        // The open device lives in the context, so it is closed before the context is freed.
        CloseDevice();
        ftdi_free(m_ctx);
    }

    bool DeviceCount(uint32_t &count) override
    {
        ftdi_device_list *list = nullptr;
        const int n = ftdi_usb_find_all(m_ctx, &list, 0, 0);
        ftdi_list_free(&list);
        if (n < 0)
            return false;
        count = static_cast<uint32_t>(n);
        return true;
    }

    bool Description(int index, QByteArray &text) override
    {
        bool ok = false;
        // When the index matches no device the lambda does not run and ok stays false.
        WithDevice(index, [&](libusb_device *dev) {
            char desc[128] = {};
            ok = ftdi_usb_get_strings(m_ctx, dev, nullptr, 0, desc, sizeof desc, nullptr, 0) == 0;
            if (ok)
                text = QByteArray(desc, static_cast<int>(qstrnlen(desc, sizeof desc)));
        });
        return ok;
    }

    bool OpenByIndex(int index) override
    {
        // Also resets m_open, so an index that matches no device returns false rather than the
        // state of the previous one.
        CloseDevice();
        WithDevice(index, [&](libusb_device *dev) { m_open = ftdi_usb_open_dev(m_ctx, dev) == 0; });
        m_pending.clear();
        return m_open;
    }

    void Reset() override
    {
        if (m_open)
            ftdi_usb_reset(m_ctx);
    }

    void SetTimeouts(int readMs, int writeMs) override
    {
        // Kept in the context, not the device, so they may be set before opening.
        m_ctx->usb_read_timeout = readMs;
        m_ctx->usb_write_timeout = writeMs;
    }

    void SetLatencyTimer(int ms) override
    {
        // The value is sent as one byte: 0 becomes 1 and 300 becomes 255.
        if (m_open)
            ftdi_set_latency_timer(m_ctx, static_cast<unsigned char>(std::clamp(ms, 1, 255)));
    }

    void SetTransferSize(int inBytes, int outBytes) override
    {
        if (inBytes > 0)
            ftdi_read_data_set_chunksize(m_ctx, static_cast<unsigned>(inBytes));
        if (outBytes > 0)
            ftdi_write_data_set_chunksize(m_ctx, static_cast<unsigned>(outBytes));
    }

    bool QueueStatus(uint32_t &received) override
    {
        if (!m_open)
            return false;
        uint8_t chunk[4096];
        const int n = ftdi_read_data(m_ctx, chunk, sizeof chunk);
        if (n < 0)
            return false;
        m_pending.append(reinterpret_cast<const char *>(chunk), n);
        // The total waiting, with bytes left from earlier calls; one call adds at most 4096.
        received = static_cast<uint32_t>(m_pending.size());
        return true;
    }

    bool ReadData(uint8_t *buffer, uint32_t count, uint32_t &got) override
    {
        if (!m_open)
            return false;
        // With 10 bytes pending and 64 asked for, got is 10; with none pending it is 0 and the
        // call still succeeds.
        got = std::min<uint32_t>(count, static_cast<uint32_t>(m_pending.size()));
        std::copy_n(m_pending.constData(), got, buffer);
        m_pending.remove(0, static_cast<qsizetype>(got));
        return true;
    }

    bool WriteData(const uint8_t *data, uint32_t count, uint32_t &sent) override
    {
        if (!m_open)
            return false;
        const int n = ftdi_write_data(m_ctx, data, static_cast<int>(count));
        if (n < 0)
            return false;
        sent = static_cast<uint32_t>(n);
        return true;
    }

    void CloseDevice() override
    {
        if (m_open)
            ftdi_usb_close(m_ctx);
        m_open = false;
        m_pending.clear();
    }

private:
    template <class F>
    void WithDevice(int index, F &&f)
    {
        ftdi_device_list *list = nullptr;
        // The library returns the number of devices or a negative error, so this one comparison
        // rejects both a failure and an index past the end.
        if (index >= 0 && ftdi_usb_find_all(m_ctx, &list, 0, 0) > index) {
            ftdi_device_list *item = list;
            for (int i = 0; i < index && item; ++i)
                item = item->next;
            // The callback must run before the list is freed, since the list holds the reference
            // to the device.
            if (item)
                f(item->dev);
        }
        ftdi_list_free(&list);
    }

    ftdi_context *m_ctx;
    bool m_open = false;
    QByteArray m_pending;
};

} // namespace

std::unique_ptr<TFtdiPort> MakeLibFtdiPort()
{
    ftdi_context *ctx = ftdi_new();
    if (!ctx)
        return nullptr;
    return std::make_unique<TLibFtdiPort>(ctx);
}
