#pragma once
// The host launch file: an INI text (code page 1251) that the patient
// database program writes before it starts us with "--kesaini", and into
// which the result of the task is written back. This unit holds the file's
// entries, checks them, builds the working card's file names and writes the
// result; the main window only reacts to what it reports.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TLaunchContext {
public:
    enum TLoadResult {
        LoadUnreadable, // the file could not be read: nothing happens
        LoadRejected,   // a check failed: CheckMessage() tells which
        LoadAccepted,
    };

    // Reads `path`, drops old results and runs the checks in their order.
    TLoadResult Load(const QString &path);

    // The entries of the file's bytes (1251; LF or CR LF), old results dropped.
    void SetText(const QByteArray &bytes);
    // The file's bytes as Write() puts them.
    QByteArray Text() const;

    // The entries as read: "Section=1" markers and "Section.key=value" lines.
    void SetLines(const QStringList &fileLines);
    const QStringList &Entries() const { return Context; }

    // Value of a "Section.Key" entry; the name matches regardless of case,
    // but exactly as written before "=" (a blank before "=" is part of it).
    QString Value(const QString &name) const;
    bool HasName(const QString &name) const;
    // Sets a value; a name not present is appended, an empty value removes it.
    void SetValue(const QString &name, const QString &value);

    // Runs the checks; returns the step that failed (0 = all passed) and
    // sets CheckMessage(). May switch Context.FileExtension (step 8).
    int Check();
    int FailedStep() const { return FailedCheck; }
    QString CheckMessage() const { return Message; }

    // The entries turned back into INI lines.
    static QStringList SaveLaunchContext(const QStringList &context);
    // Writes the file (1251, CR LF) through a temporary file and a rename.
    // `beforePlace`, when given, is asked right before the rename: false
    // leaves the file as it was.
    bool Write(QString *error = nullptr, const std::function<bool()> &beforePlace = {}) const;

    // Result rows. Each returns false when no result was pending.
    bool SetResultCanceled();
    bool SetResultFailed(const QString &message);
    bool SetResultUpdatedRevision(const QString &revision);
    bool SetResultCardCreated(const QString &newCardFileName, const QString &recordingStart,
                              const QString &recordingDuration, const QString &fragmentCount);
    bool SetResultCardSaved(const QString &newCardFileName);

    QString LaunchFileName() const { return FileName; }
    bool HostResultPending() const { return Pending; }
    void SetHostResultPending(bool pending) { Pending = pending; }

    QString GetWorkingDirectory() const;
    QString GetExistingFilePrefix() const;
    QString GetUseFileRevision() const;
    QString GetWorkingFileName(const QString &revision) const;
    bool NextFileRevision(QString &revision) const;
    bool IsInWorkingDirectory(const QString &path) const;

    static bool IsValidRevision(const QString &revision);
    // A part of a file name taken from the launch file must stay a plain
    // name: no folder separators, no NUL, no "..".
    static bool IsPlainNamePart(const QString &part);

private:
    // The message refusing the first control character of a value, empty
    // when it has none; `padded`: the value is trimmed where it is used.
    QString ControlCharMessage(const QString &name, bool padded) const;

    QString FileName;
    QStringList Context;
    bool Pending = false;
    int FailedCheck = 0;
    QString Message;
};
