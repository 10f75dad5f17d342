/*
 * Supplies the settings object's built-in values and the operations on it: defaults by page, the
 * list of card folders, and the pressure presets for a patient category. The constructor runs
 * SetDefaults for pages 1 to 5, so start-up and a later reset of a single page draw on the same
 * numbers. GetPressureNorms in the header goes through PressureNormPreset here, which picks one
 * group's norms and joins them with the analysis settings shared by all groups. GlobalConfig owns
 * the one shared instance, and the static reference at the end makes it exist before main().
 */
#include "ConfigFileFormat.h"

#include "CommonUnit.h"
#include "DelphiTime.h"

#include <QTime>

namespace {

constexpr int kMaxCardLocations = 1000;

TFontConfig MakeFont(const char *name, int32_t size)
{
    TFontConfig f;
    f.Name = QString::fromLatin1(name);
    f.Color = 0x000000;
    f.Style = 0;
    f.Size = size;
    f.Charset = 204;
    return f;
}

TPresGroupNorms DefaultGroupNorms()
{
    TPresGroupNorms g;
    // Auto entries use only the first two of their six numbers; Normal entries leave those two at
    // 0 and use the other four. Stat entries hold three.
    g.Auto[paSystBP] = {60, 300, 0, 0, 0, 0};
    g.Auto[paDiastBP] = {10, 180, 0, 0, 0, 0};
    g.Auto[paPulseBP] = {10, 300, 0, 0, 0, 0};
    g.Auto[paHR] = {20, 300, 0, 0, 0, 0};
    g.Normal[pnHyperSAD] = {0, 0, 140, 120, 140, 140};
    g.Normal[pnHyperDAD] = {0, 0, 90, 70, 90, 90};
    g.Normal[pnHypoSAD] = {0, 0, 100, 80, 100, 100};
    g.Normal[pnHypoDAD] = {0, 0, 60, 50, 60, 60};
    g.Stat[psSadDay] = {100, 135, 140};
    g.Stat[psSadNight] = {85, 120, 125};
    g.Stat[psSadAll] = {0, 130, 135};
    g.Stat[psDadDay] = {65, 85, 90};
    g.Stat[psDadNight] = {50, 70, 75};
    g.Stat[psDadAll] = {0, 80, 85};
    return g;
}

double TimeOfDay(int h, int m)
{
    return DelphiTime::FromTime(QTime(h, m));
}

} // namespace

bool TMailConfig::IsComplete() const
{
    return !MailSenderAddress.isEmpty() && !MailServer.isEmpty() && !MailLogin.isEmpty()
        && MailPort >= 0 && MailPort <= 65535 && MailFileFormat >= 0 && MailFileFormat <= 1
        && MailGraphicsQuality >= 0 && MailGraphicsQuality <= 4;
}

TConfigFile::TConfigFile()
{
    for (int page = 1; page <= 5; ++page)
        SetDefaults(page);
}

void TConfigFile::SetDefaults(int page)
{
    switch (page) {
    case 1:
        HealthOfficeName = QStringLiteral("Orlanta Company");
        ShortHealthOfficeName = QStringLiteral("Orlanta Company");
        break;
    case 2:
        AppDocReportFont = MakeFont("Courier New", 9);
        ShowPagePhysLimit = true;
        PagePhysLimitColor = 0xA0A0FF;
        ShowPageUserLimit = true;
        PageUserLimitColor = 0xFFA0A0;
        break;
    case 3:
        SearchComDevices = true;
        SearchUsbDevices = true;
        SearchBthDevices = true;
        UsbSearchTime = 15;
        BthSearchTime = 15;
        BthRegisterDevices = 1;
        BthIdentifyDevices = 1;
        BthPinCode = QStringLiteral("1234");
        break;
    case 4: {
        // The four patient groups start out with the same norms.
        const TPresGroupNorms g = DefaultGroupNorms();
        for (auto &group : PresNorms)
            group = g;
        Pres_Adaptation_Time = 30;
        Pres_Sred_Calc_Method = 0;
        Pres_Cosinor_Mode = 0;
        Pres_White_Dres_Time1 = 0;
        Pres_White_Dres_Time2 = 0;
        Pres_Morning_Int1_Begin = TimeOfDay(4, 0);
        Pres_Morning_Int1_End = TimeOfDay(10, 0);
        Pres_Morning_Int2_Begin = TimeOfDay(6, 0);
        Pres_Morning_Int2_End = TimeOfDay(12, 0);
        break;
    }
    case 5:
        ShowAppHints = true;
        ShowGraphHints = true;
        HintsColor = 0xE0FFFF;
        HintsFont = MakeFont("Arial", 8);
        UseRRnFile = true;
        break;
    default:
        break;
    }
}

void TConfigFile::AddCardLocation(const QString &folder)
{
    QString path = folder.trimmed();
    if (path.isEmpty())
        return;
    // The separator is added before comparing and storing, so one folder given with and without it
    // is a single entry. Case is ignored: adding "c:\data\" while "C:\Data\" stands at index 3
    // moves that entry to 0 and keeps its old spelling.
    path = EnsureTrailingBackslash(path);
    const QString key = path.toLower();
    for (int i = 0; i < card_directory.size(); ++i) {
        if (card_directory[i].toLower() == key) {
            card_directory.move(i, 0);
            return;
        }
    }
    card_directory.prepend(path);
    // The front is the newest, so the entry dropped on overflow is the one unused longest.
    while (card_directory.size() > kMaxCardLocations)
        card_directory.removeLast();
}

int TConfigFile::FindCardLocation(const QString &folder) const
{
    const QString key = EnsureTrailingBackslash(folder).toLower();
    for (int i = 0; i < card_directory.size(); ++i)
        if (card_directory[i].toLower() == key)
            return i;
    return -1;
}

TPresNormPreset TConfigFile::PressureNormPreset(int32_t category) const
{
    int group = pgAdult;
    // Categories are not indexes into PresNorms: 1 gives index 0, 2 gives 1, 4 gives 3, and 0, 3
    // or anything else gives 2.
    switch (category) {
    case 1: group = pgBaby; break;
    case 2: group = pgChild; break;
    case 4: group = pgPreg; break;
    default: break;
    }
    TPresNormPreset s;
    s.Norms = PresNorms[group];
    // These two come from no setting.
    s.DiagramSad = {110, 130, 0};
    s.DiagramDad = {60, 80, 0};
    s.AdaptationTime = Pres_Adaptation_Time;
    s.AverageMethod = Pres_Sred_Calc_Method;
    s.CosinorMethod = Pres_Cosinor_Mode;
    s.WhiteCoatFirst = Pres_White_Dres_Time1;
    s.WhiteCoatLast = Pres_White_Dres_Time2;
    s.MorningBegin[0] = Pres_Morning_Int1_Begin;
    s.MorningEnd[0] = Pres_Morning_Int1_End;
    s.MorningBegin[1] = Pres_Morning_Int2_Begin;
    s.MorningEnd[1] = Pres_Morning_Int2_End;
    return s;
}

TConfigFile &GlobalConfig()
{
    // Built on the first call, so static data of another source file may already use it, whatever
    // the initialisation order.
    static TConfigFile config;
    return config;
}

namespace {
// Forces the settings object into being while static data is set up, before
// main() and any window.
[[maybe_unused]] const TConfigFile &gConfigAtStart = GlobalConfig();
} // namespace
