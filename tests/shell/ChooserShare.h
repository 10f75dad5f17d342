#pragma once
// Card folders on a share for the chooser's tests: files that only begin
// like cards, small blood-pressure cards, and a share that stops answering
// past a point, put in place of the chooser's reads for a test's life.
#include "bplink/SelectCardList.h"
#include "StalledShare.h"
#include "TestFiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace ChooserShare {

inline const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
inline const QByteArray kEcgStart = "<Карта><Инфо_о_карте/><Инфо_о_пациенте><Имя>Подделка</Имя></Инфо_о_пациенте>"
                             "<Исследование_экг Формат=\"VORN\" Тип=\"1\" Версия=\"2.0\"><Данные_исследования>"
                             "<Файл_карты Encoding=\"Base64\" Fill=\"=\">";
inline const QByteArray kPresStart = "<Карта><Инфо_о_карте/><Инфо_о_пациенте><Имя>Подделка</Имя></Инфо_о_пациенте>"
                              "<Исследование_давления><Инфо_о_исследовании>";

// `head`, then nothing but a hole up to `size` bytes: reading it costs the
// test no disk, yet a reader that goes on reads all of it.
inline void WriteSparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(head), head.size());
    ASSERT_TRUE(file.resize(size));
}

inline void WriteBp(const QString &path, const QByteArray &name)
{
    const QByteArray xml = kDeclaration + "<Карта><Инфо_о_карте/><Инфо_о_пациенте><Имя>" + name
                           + "</Имя></Инфо_о_пациенте><Исследование_давления><Инфо_о_исследовании>"
                             "<Инфо_о_исследовании><Дата_исследования>01-02-2026</Дата_исследования>"
                             "<Время_начала>08:00:00</Время_начала></Инфо_о_исследовании><Инфо_о_аппаратуре/>"
                             "<Инфо_о_клинике/><Параметры_анализа/><Выводы/></Инфо_о_исследовании>"
                             "<Данные_исследования/></Исследование_давления></Карта>\n";
    ASSERT_TRUE(TestFiles::WriteBytes(path, xml));
}

// A share that stops answering past `from`, counting what it was asked for
// and how many requests waited at once.
class TCountingStall : public TStalledShare {
public:
    explicit TCountingStall(int64_t from) : TStalledShare(from), From(from) {}
    std::atomic<int64_t> Bytes{0};
    std::atomic<int> Waiting{0}, MostWaiting{0};

    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        const bool stalls = pos >= From;
        if (stalls) {
            const int now = ++Waiting;
            int most = MostWaiting.load();
            while (now > most && !MostWaiting.compare_exchange_weak(most, now)) {
            }
        }
        const int64_t got = TStalledShare::ReadAt(fd, pos, dest, count);
        if (stalls)
            --Waiting;
        if (got > 0)
            Bytes += got;
        return got;
    }

private:
    int64_t From;
};

// Puts the share in place of the chooser's reads for the test's life and
// lets it go at the end, so that no listing stays stuck in it.
struct TShareInPlace {
    explicit TShareInPlace(int64_t from) : Share(std::make_shared<TCountingStall>(from))
    {
        Saved = SelectCardList::SetFileReads(Share);
    }
    ~TShareInPlace()
    {
        Share->Release();
        SelectCardList::SetFileReads(Saved);
    }
    std::shared_ptr<TCountingStall> Share;
    std::shared_ptr<TRawFileReads> Saved;
};

} // namespace ChooserShare
