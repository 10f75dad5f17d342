#pragma once
// The program's settings held in memory. One global instance (GlobalConfig())
// exists with every default before any window is made; the settings file
// (ConfigUnit.h) is read into it at start-up and written from it at exit.
// Windows read the fields directly; the settings dialog works on a copy.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "PresNorms.h"

// Font style bits as the settings file and the reports keep them.
enum TFontStyleBit : uint8_t {
    fsBold = 0x01,
    fsItalic = 0x02,
    fsUnderline = 0x04,
    fsStrikeOut = 0x08,
};
using TFontStyles = uint8_t;

struct TFontConfig {
    QString Name;
    int32_t Color = 0;   // 0x00BBGGRR; a set top byte marks a system colour
    TFontStyles Style = 0;
    int32_t Size = 0;    // points
    uint8_t Charset = 0; // 204 = Cyrillic
    bool operator==(const TFontConfig &) const = default;
};

// Indexes into TPresGroupNorms.
enum TPresAutoIndex { paSystBP = 0, paDiastBP = 1, paPulseBP = 2, paHR = 3 };
enum TPresNormalIndex { pnHyperSAD = 0, pnHyperDAD = 1, pnHypoSAD = 2, pnHypoDAD = 3 };
enum TPresStatIndex { psSadDay = 0, psSadNight = 1, psSadAll = 2, psDadDay = 3, psDadNight = 4, psDadAll = 5 };

// 66 integers in one block: an exam's analysis parameters take it whole.
struct TPresGroupNorms {
    TPresLimits Auto[4];
    TPresLimits Normal[4];
    TPresStatNorm Stat[6];
    bool operator==(const TPresGroupNorms &) const = default;
};
static_assert(sizeof(TPresGroupNorms) == 66 * sizeof(int32_t), "norm block must stay 66 integers");

// Patient groups in the order of TConfigFile::PresNorms.
enum TPresGroup { pgBaby = 0, pgChild = 1, pgAdult = 2, pgPreg = 3 };

// Everything GetPressureNorms hands to an exam, independent of the exam's
// own parameter record.
struct TPresNormPreset {
    TPresGroupNorms Norms;
    TPresStatNorm DiagramSad; // fixed 110, 130, 0
    TPresStatNorm DiagramDad; // fixed 60, 80, 0
    int32_t AdaptationTime = 0;
    int32_t AverageMethod = 0;
    int32_t CosinorMethod = 0;
    int32_t WhiteCoatFirst = 0;
    int32_t WhiteCoatLast = 0;
    double MorningBegin[2] = {0, 0};
    double MorningEnd[2] = {0, 0};
};

struct TMailConfig {
    QString MailSenderName;
    QString MailSenderAddress;
    QString MailReplyName;
    QString MailReplyAddress;
    QString MailServer;
    int32_t MailPort = 25;
    bool MailAuthentication = true;
    QString MailLogin;
    QString MailPassword; // clear in memory only; the settings file keeps it encrypted
    int32_t UseSSL = 0;   // 0 none, 1 "SSL v2", 2 "SSL v2A", 3 "SSL v3", 4 "TLS v1"
    bool UseProxy = false;
    QString ProxyServer;
    int32_t ProxyPort = 0;
    bool ProxyAuthentication = false;
    QString ProxyLogin;
    QString ProxyPassword;
    int32_t ProxyVersion = 0;        // 0 "Socks v4", 1 "Socks v4A", 2 "Socks v5"
    int32_t MailFileFormat = 0;      // 0 PNG, 1 GIF
    int32_t MailGraphicsQuality = 1; // 0..4 = 100, 150, 200, 300, 600 dpi

    bool IsComplete() const;
    bool operator==(const TMailConfig &) const = default;
};

// Every setting, held by value so that copies and comparisons need no
// hand-kept list of fields; TConfigFile adds the operations.
struct TConfigFileFields {
    // Page 1
    QString HealthOfficeName;
    QString ShortHealthOfficeName;
    // "COM n" names given to serial devices by hand, each to any path
    // ("COM3=/dev/ttyUSB1; COM4=/dev/serial/by-id/usb-..."), ahead of the
    // devices found on the system.
    QString SerialPortMap;
    // Page 2
    TFontConfig AppDocReportFont;
    bool ShowPagePhysLimit = false;
    int32_t PagePhysLimitColor = 0;
    bool ShowPageUserLimit = false;
    int32_t PageUserLimitColor = 0;
    // Page 3
    bool SearchComDevices = false;
    bool SearchUsbDevices = false;
    bool SearchBthDevices = false;
    int32_t UsbSearchTime = 0;
    int32_t BthSearchTime = 0;
    int32_t BthRegisterDevices = 0;
    int32_t BthIdentifyDevices = 0;
    // The recorders' shared pairing PIN (the same for every recorder, set at
    // installation); never shown or logged.
    QString BthPinCode;
    // Page 4: Baby, Child, Adult, Preg (TPresGroup)
    TPresGroupNorms PresNorms[4];
    int32_t Pres_Adaptation_Time = 0;
    int32_t Pres_Sred_Calc_Method = 0;
    int32_t Pres_Cosinor_Mode = 0;
    int32_t Pres_White_Dres_Time1 = 0;
    int32_t Pres_White_Dres_Time2 = 0;
    // Only the time of day counts (days since 1899-12-30 as a double).
    double Pres_Morning_Int1_Begin = 0;
    double Pres_Morning_Int1_End = 0;
    double Pres_Morning_Int2_Begin = 0;
    double Pres_Morning_Int2_End = 0;
    // Page 5
    bool ShowAppHints = false;
    bool ShowGraphHints = false;
    int32_t HintsColor = 0;
    TFontConfig HintsFont;
    bool UseRRnFile = false;
    // Belong to no page: SetDefaults leaves them alone.
    int32_t Card_Select_Mode = 0; // 0 all files, 1 ECG cards, 2 blood-pressure cards
    QString Pres_Print_Main_Config;
    QString Pres_Print_Corr_Config;
    QString Pres_Exam_Table_Column_Config; // 25 comma-separated "0"/"1" flags
    QStringList SampleNames;               // conclusion templates, paired with
    QStringList SampleTexts;               // SampleTexts entry by entry
    TMailConfig Mail;
    QStringList mailaddress;
    QStringList mailcopyaddress;
    QStringList mailsubject;
    QStringList raw_sample_label;
    QStringList card_directory; // most recent first, each ending in a separator

    bool operator==(const TConfigFileFields &) const = default;
};

class TConfigFile : public TConfigFileFields {
public:
    TConfigFile();
    // The fields are copied; the name below stays bound to this object's own list.
    TConfigFile(const TConfigFile &other) : TConfigFileFields(other) {}
    TConfigFile &operator=(const TConfigFile &other)
    {
        TConfigFileFields::operator=(other);
        return *this;
    }

    // Page 1 "Общие", 2 "Печать", 3 "Аппаратура", 4 "Давление", 5 "Прочее";
    // other numbers do nothing.
    void SetDefaults(int page);
    // The lists are values here and cannot be missing; kept for the start-up check.
    bool IsValid() const { return true; }

    void AddCardLocation(const QString &folder);
    int FindCardLocation(const QString &folder) const;

    // Presets of a patient category: 1 Baby, 2 Child, 4 Preg, anything else Adult.
    TPresNormPreset PressureNormPreset(int32_t category) const;
    // Copies the presets into an exam's analysis-parameter record; touches only
    // the preset fields (norms, diagram thresholds, analysis settings, morning
    // intervals).
    template <class TParams>
    void GetPressureNorms(int32_t category, TParams &p) const
    {
        const TPresNormPreset s = PressureNormPreset(category);
        p.AutoRejectSad = s.Norms.Auto[paSystBP];
        p.AutoRejectDad = s.Norms.Auto[paDiastBP];
        p.AutoRejectPad = s.Norms.Auto[paPulseBP];
        p.AutoRejectHr = s.Norms.Auto[paHR];
        p.NormalHyperSad = s.Norms.Normal[pnHyperSAD];
        p.NormalHyperDad = s.Norms.Normal[pnHyperDAD];
        p.NormalHypoSad = s.Norms.Normal[pnHypoSAD];
        p.NormalHypoDad = s.Norms.Normal[pnHypoDAD];
        p.StatSadDay = s.Norms.Stat[psSadDay];
        p.StatSadNight = s.Norms.Stat[psSadNight];
        p.StatSadAll = s.Norms.Stat[psSadAll];
        p.StatDadDay = s.Norms.Stat[psDadDay];
        p.StatDadNight = s.Norms.Stat[psDadNight];
        p.StatDadAll = s.Norms.Stat[psDadAll];
        p.DiagramSad = s.DiagramSad;
        p.DiagramDad = s.DiagramDad;
        p.AdaptationTime = s.AdaptationTime;
        p.AverageMethod = s.AverageMethod;
        p.CosinorMethod = s.CosinorMethod;
        p.WhiteCoatFirst = s.WhiteCoatFirst;
        p.WhiteCoatLast = s.WhiteCoatLast;
        for (int i = 0; i < 2; ++i) {
            p.MorningIntervals[i].Begin = s.MorningBegin[i];
            p.MorningIntervals[i].End = s.MorningEnd[i];
        }
    }

    // Settings compare equal when every field does (the dialog and the tests use it).
    bool operator==(const TConfigFile &other) const
    {
        return static_cast<const TConfigFileFields &>(*this) == other;
    }
    // The full-ECG label dialog knows the fragment names under this name.
    QStringList &RawSampleLabelNames = raw_sample_label;
};

// The one settings object of the program. It is built during static
// initialisation, so it holds all defaults before main() runs.
TConfigFile &GlobalConfig();
