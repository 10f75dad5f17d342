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

// The program's arguments, argv as the system handed it over. A name
// whose bytes are no text in the file-name encoding keeps them: each such
// byte becomes the code point U+DC00 + byte, which no decoded name holds.
QStringList ProgramArguments(int argc, char **argv);

// Whether `path` holds such bytes: Qt spells every file name in the locale's
// encoding, so no file call reaches that file under any text; one that
// tried would reach another file or none.
bool HasUnreachableBytes(const QString &path);
// `path` for the user: such bytes read in code page 1251, the encoding of
// names copied from older Windows shares.
QString ReadableFileName(const QString &path);
// What the user is told of a file named so.
QString UnreachableNameMessage(const QString &path);

// The start's arguments, taken before the application object sees them. Qt
// takes the options it knows ("-reverse", "-style", "-platform" and others)
// out of the vector it is given, so a card whose name reads like one would
// never reach the program, and the window would be laid out as the "option"
// asked. The program takes only its own switch and one file: Qt is given
// the program's name alone and every argument stays the program's.
class TProgramStart {
public:
    TProgramStart(int argc, char **argv);
    TProgramStart(const TProgramStart &) = delete;
    TProgramStart &operator=(const TProgramStart &) = delete;

    // As ProgramArguments(argc, argv): item 0 is the program.
    const QStringList &Arguments() const { return FArguments; }
    // What the application object is built with; they live as long as this.
    int &QtArgc() { return FQtArgc; }
    char **QtArgv() { return FQtArgv; }

private:
    QStringList FArguments;
    int FQtArgc = 1;
    char *FQtArgv[2] = {nullptr, nullptr};
};
