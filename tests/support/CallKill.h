#pragma once
// The kill tests' common part: a child test program stopped at the K-th call
// that changes a file (tests/support/fileshim), under a chosen file-system
// behaviour, then starts of the program until one can write; the folder
// after them is held against the folder before the save and after it, and
// each box sentence against what is on the disk.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace CallKill {

// What a child is told: the card's folder and the settings folder.
constexpr char kDirVar[] = "VORN_CALLKILL_DIR";
constexpr char kConfigVar[] = "VORN_CALLKILL_CONFIG";
// The shim, beside the test program.
QString Shim();
// What a child preloads to have the shim: the shim, after the sanitizer's
// runtime where this program is sanitized.
QString ShimPreload();

// Each file of a folder: its mode and bytes, as "mode bytes".
using TFolder = std::map<QString, QByteArray>;
TFolder OnDisk(const QString &folder);
// How two folders differ: names, and modes where the bytes agree.
std::string Differ(const TFolder &a, const TFolder &b);
// Two versions of the file `name` hold the same card: the same bytes, or
// (cards stamped with the time they were written) the same card read back.
bool SameFile(const QString &name, const QByteArray &a, const QByteArray &b);
bool Same(const TFolder &a, const TFolder &b);
// A name of the program's own (a temporary, a backup, a copy not yet named).
bool Ours(const QString &name);
TFolder CardOnly(const TFolder &all);

QString ListFolder(const QString &config);
bool ListLeft(const QString &config);

struct TBehaviour {
    const char *What;
    // The shim's variables for the save, the first start and every later one.
    QStringList Save, First, Later;
    bool Renumber = false;
    bool OlderList = false; // the list as the previous make wrote it
};
std::vector<TBehaviour> Behaviours();
// Their places in Behaviours().
enum : size_t {
    Ordinary,
    NoFlagsNoLinks,
    Renumbered,
    ReadOnlyThenWritable,
    LinksFailForRoom,
    NoModes,
    OlderList,
    NoFlagsReadOnlyThenWritable,
    RenumberedNoLinks
};

struct TRun {
    bool Killed = false;
    long Calls = 0;
    // The calls that wrote bytes into a file of the card's folder.
    std::vector<long> Writes;
    QString Box;
    QByteArray Output;
};

// Runs the test `test` of this program in a child under the shim, watching
// `dir` and the list of the program's files under `config` (killed right
// before call `killAt` when that is above 0); `env` is added.
TRun RunChild(const QString &test, QProcessEnvironment env, const QString &dir, const QString &config,
              const QStringList &shim, long killAt);

// What a box says, held against the folder after its start (`now`), the
// card before the save and after it, the list left; adds what it names.
// `finished` says whether the card's files (`now` without the program's)
// are as a finished save leaves them; none: as `after`.
void CheckBox(const QString &box, const QString &dir, const TFolder &now, const TFolder &before, const TFolder &after,
              bool listLeft, QStringList &named, const std::function<bool(const TFolder &)> &finished = {});

// One kill: the folder `Templ` copied, `Prepare` run (the folders are in
// the children's kDirVar and kConfigVar), the save child killed
// at call `k` (and the first start at `j`, when not 0), then starts until
// one can write, with the checks above; `Check` adds the kind's own.
struct TKill {
    QString SaveTest, StartTest;
    QProcessEnvironment Env;
    QString Templ;
    TFolder Before, After;
    std::function<void(const QString &dir, const QString &config)> Prepare;
    std::function<void(const TFolder &now, const QStringList &named, const std::string &boxes)> Check;
    std::function<bool(const TFolder &card)> Finished; // for CheckBox
    // Set: the save's call killed writes a part of its bytes first, drawn
    // from this seed (as the kernel ends a killed write part-way); and
    // nothing of the program's may be left then but a file a box names as
    // holding the edit, none named as not its own.
    unsigned CutSeed = 0;
    // Nothing of the program's may be left after the starts (as with a cut)
    // whatever the call killed.
    bool Strict = false;
    // For KillRoundsOnOneFolder: what the user does before each round's save
    // (the card's files put back as before it), the program's files kept.
    std::function<void(const QString &dir, const QString &config)> Reset;
    // What MeasureSave found: the calls of the save that wrote bytes, and
    // what its child printed.
    std::vector<long> Writes;
    QByteArray Said;
    // The card's folder as the killed save left it, before any start.
    std::function<void(const TFolder &left)> Left;
};
void KillAndStart(const TKill &run, const TBehaviour &b, long k, long j, bool &startKilled);

// The whole save once, on a copy of `run.Templ` (with `run.Prepare`):
// `run.After` the folder after it, `from` the calls its child made before
// the save (told as "FROM:n"), `calls` all it made.
void MeasureSave(TKill &run, const TBehaviour &b, long &from, long &calls);
// Kills the save inside each of its writes into the card's folder (those
// after `from`): a seeded part of the write's bytes goes in, then the kill;
// the next start on the same medium, or (`b.Renumber`) on the medium
// mounted anew. `run.Writes` from MeasureSave.
void CutEverywhere(const TKill &run, const TBehaviour &b, const char *kind, long from, unsigned seed);
// Rounds on one card folder and one settings folder, as a share holds the
// card across crashes: in each, `run.Reset`, the save killed at a seeded
// call of its own (inside the write, where the call writes), the medium
// mounted anew (`b.Renumber`), then starts until nothing is left for one.
// After each round nothing of the program's is left but a file a box names
// as holding the edit, none is called another's, and the folder's files
// and bytes are counted (told as "ROUND:"), so that they stay flat.
void KillRoundsOnOneFolder(const TKill &run, const TBehaviour &b, const char *kind, unsigned seed, int rounds);
// What a save child tells its parent: the calls made so far, before the
// save ("FROM:n"); the save done ("SAVED").
void TellFrom();
void TellSaved();

// Kills the save at every call after `from` up to `calls` (those its child
// made before the work under test are not the save's); inSweep, after
// saves stopped at a few of those points, the first start at each of its
// calls. Each test takes every parts-th point from `part` on, so that it
// stays well within its limit; the table line names `kind`.
void KillEverywhere(const TKill &run, const TBehaviour &b, const char *kind, long from, long calls, bool inSweep,
                    long part = 0, long parts = 1);

// Rounds in a row on one card folder and one settings folder, as a user
// goes on with a card on a stick pulled out after each crash: in each, the
// save of an edit of the round's own (the child is told the round in
// kRoundVar) killed at a seeded random call of its own, the medium mounted
// anew (unless `remount` is false), the next start killed at a random call
// of its own, the medium mounted anew again, then starts until one can
// write. After each round the card is as before that round's save or as
// after it, nothing of the program's is left but the files a box has
// named as holding the user's edit, every box is held against the disk,
// and the folder's files are counted (told as "ROUND:"). `run.Before`,
// `run.After` and `run.Check` are the rounds' own.
constexpr char kRoundVar[] = "VORN_CALLKILL_ROUND";
void KillRounds(const TKill &run, const TBehaviour &b, const char *kind, unsigned seed, int rounds, bool remount);
// The behaviours the rounds run on: those of Behaviours() but the one
// renumbering (every round does), and a FAT stick through FUSE (no rename
// flags, links or modes).
std::vector<TBehaviour> RoundBehaviours();

// The start child's work: the sweep, its box printed for the parent.
void StartChild();

} // namespace CallKill
