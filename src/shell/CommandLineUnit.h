#pragma once
// What the program was asked to open at start: the argument vector as the
// system hands it over (so a path with blanks or commas stays one item).
#include <QString>
#include <QStringList>

struct TCommandLineRequest {
    enum TKind {
        None,        // nothing to open
        LaunchFile,  // ".ini": host launch file
        RamFile,     // ".ram": recorder memory dump
        PatientFile, // ".txt": patient file for the ECG recorder window
        CardFile,    // anything else, recognised by its content
    };
    TKind Kind = None;
    QString Path; // full path
};

// `arguments` as QCoreApplication::arguments(): item 0 is the program.
TCommandLineRequest ParseCommandLine(const QStringList &arguments);

// The kind of a file by its extension, as a request from another process
// sees it: a launch file is never taken that way and counts as a card.
TCommandLineRequest::TKind FileKindOfForwarded(const QString &path);
