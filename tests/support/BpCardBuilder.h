#pragma once
// Writes ".bpm" blood-pressure cards for tests: a complete card of either
// recorder format with header sections, analysis parameters and records. Tests
// change the built document with pugixml (drop a section, spoil a value) before
// saving it.
#include "bpdata/PresAnalyseParams.h"

#include <pugixml.hpp>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <string>
#include <utility>
#include <vector>

using BpAttrs = std::vector<std::pair<std::string, std::string>>;

// Attributes of "Данные" / "ДанныеИсх".
struct BpValues {
    int Mode = 1;
    QDateTime When;
    int Sad = 120, Mean = 93, Dad = 80, Hr = 70, Error = 0;
    bool HasKorotkoff = false; // writes the four "Кор..." attributes
    int KorSad = 0, KorDad = 0, KorHr = 0, KorError = 20;
    int Repeated = 0, Unscheduled = 0, BatteryReplaced = 0, BatteryBefore = 0, BatteryAfter = 0;
    BpAttrs Extra; // written after the others; replaces one of the same name
};

struct BpChannel {
    std::string Name;
    std::string Channel; // "Канал", none when empty
    std::string Format = "1";
    std::string Rate = "100"; // "Частота", none when empty
    std::string Encoding = "Base64";
    std::string Fill = "=";
    QByteArray Payload;
    bool UseText = false; // write Text instead of the Base64 of Payload
    std::string Text;
};

struct BpRecord {
    bool IsEvent = false;
    std::string Type;        // "Тип"; "измерение" / "событие" when empty
    std::string Exclude = "0";
    std::string AnalyseMode; // "Режим_анализа", none when empty
    BpValues Data;
    BpValues Source;
    QByteArray Cuff;         // KX40 cuff payload
    std::vector<BpChannel> Channels;
    std::string Description; // events
    std::string Comment;
};

class BpCardBuilder {
public:
    std::string RootName = "Карта";
    std::string Format = "KX40";
    BpAttrs Patient;
    BpAttrs ExamInfo;
    BpAttrs Device;
    BpAttrs Clinic;
    BpAttrs CardInfo;
    std::string Conclusion;
    TPresAnalyseParams Params;
    std::vector<BpRecord> Records;

    // A card with every header element and analysis parameter filled with
    // distinct values and no records.
    static BpCardBuilder Kx40Card();
    static BpCardBuilder Rt22mCard();

    // A measurement at `when` with matching "Данные" and "ДанныеИсх".
    static BpRecord Measurement(const QDateTime &when, int sad = 120, int dad = 80, int hr = 70);
    static BpRecord Event(const QDateTime &when, const std::string &description, const std::string &comment = {});

    void Build(pugi::xml_document &doc) const;
    std::string Xml() const;
    // Writes the card into `dir` and returns its path.
    QString WriteTo(const QString &dir, const QString &name = QStringLiteral("card.bpm")) const;

    static std::string ToXml(const pugi::xml_document &doc);
    static QString Save(const pugi::xml_document &doc, const QString &path);

    // Payload helpers.
    static QByteArray Kx40Cuff(const std::vector<std::pair<int, int>> &steps, int countByte = -1);
    static QByteArray Le16(const std::vector<int> &values);
    static QByteArray BellEntries(const std::vector<std::vector<int>> &entries); // 4 words each
    static QByteArray MarkEntries(const std::vector<std::pair<int, int>> &entries);
    // All eleven channels of an RT22M measurement with small distinct payloads.
    static std::vector<BpChannel> ElevenChannels();
};
