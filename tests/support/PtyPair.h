#pragma once
// A pseudo-terminal pair standing in for a serial line: the program opens the
// slave side by its path through the real port class; a simulated device
// speaks on the master side.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool IsValid() const { return m_master >= 0; }
    int MasterFd() const { return m_master; }
    QString SlavePath() const { return m_slavePath; }

    // Writes all bytes to the master side; false when the line stays full
    // for `patience` of real time or the write fails.
    bool WriteMaster(const QByteArray &bytes,
                     std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
    // Reads up to `max` bytes that are waiting on the master side, waiting at
    // most `wait` of real time for the first one.
    QByteArray ReadMaster(int max, std::chrono::milliseconds wait);
    // Reads exactly `count` bytes, or fewer when `wait` passes first.
    QByteArray ReadMasterExactly(int count, std::chrono::milliseconds wait);
    // Closes the master side: the port sees the device go away.
    void CloseMaster();
    // Bytes written on the master side that nobody on the slave side has
    // taken yet, those the kernel is still handing over included.
    bool SlaveHasInput() const;

private:
    // Atomic: the device's thread closes the line (an unplug) while the
    // program's side still asks it whether anything waits.
    std::atomic<int> m_master{-1};
    std::atomic<int> m_slaveKeep{-1}; // keeps the slave alive; also where its input is asked after
    QString m_slavePath;
};
