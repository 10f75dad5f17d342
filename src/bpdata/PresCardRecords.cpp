// Record elements of a blood-pressure card: measurement values shared by both
// recorder formats, the KX40 cuff record, RT22M signal channels, events, and
// the writers that put a record's changes back into the loaded document.
#include "PresCardDocument.h"
#include "Common/DelphiTime.h"

#include <QDateTime>
#include <algorithm>

namespace {

QString Attr(pugi::xml_node n, const char *name)
{
    return GetAttrText(n, name);
}

// Little-endian readers over a decoded payload; callers check the length.
uint16_t U16(const QByteArray &b, qsizetype at)
{
    // The low byte comes first, so bytes 0x2C 0x01 read as 300. Both `at` and `at + 1` must lie
    // inside the payload.
    return uint16_t(uint8_t(b[at]) | (uint16_t(uint8_t(b[at + 1])) << 8));
}

// Reinterprets the same 16 bits as two's complement: 0xFFFE reads as -2.
int16_t S16(const QByteArray &b, qsizetype at)
{
    return int16_t(U16(b, at));
}

// Decodes a channel node: Base64 payload, then the rate when the channel
// carries one. 0 success, 1 failure.
int DecodeChannel(pugi::xml_node node, QByteArray &bytes, int32_t *rate)
{
    if (ReadBase64Node(node, bytes) != 0)
        return 1;
    // A null `rate` means the channel has no rate of its own to store, and its attribute is then
    // not looked at. Where a rate is wanted, zero, negative or unreadable text fails the whole
    // channel, and `*rate` keeps its old value.
    if (rate) {
        int r = 0;
        if (!ParseCardSignedInt(Attr(node, "Частота"), r) || r <= 0)
            return 1;
        *rate = r;
    }
    return 0;
}

// Shared by the channels that are plain runs of 16-bit values. `convert` receives the payload and
// a byte offset, not a sample index, and decides signedness and scale. `out` is cleared only once
// decoding has succeeded, so a failed channel leaves it as it was.
template <typename T, typename Convert>
int ReadSamples(pugi::xml_node node, int32_t *rate, std::vector<T> &out, Convert convert)
{
    QByteArray bytes;
    if (DecodeChannel(node, bytes, rate) != 0)
        return 1;
    out.clear();
    // A trailing partial sample is ignored.
    const qsizetype n = bytes.size() / 2;
    out.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        out.push_back(convert(bytes, i * 2));
    return 0;
}

// A stored 1500 becomes 1.5 and -250 becomes -0.25.
float EcgSample(const QByteArray &b, qsizetype at)
{
    // Microvolts to millivolts, multiplied in extended precision as the
    // recorder software does, stored as float.
    return float(static_cast<long double>(S16(b, at)) * 0.001L);
}

} // namespace

// The comparison ignores case, so the capitalised "Событие" that WriteEventNode stores is
// recognised again. Any other text gives 0.
int TPresCardDocument::ParseRecordKind(const QString &text)
{
    const QString t = text.toLower();
    if (t == QStringLiteral("измерение"))
        return adrMeasurement;
    if (t == QStringLiteral("событие"))
        return adrEvent;
    return 0;
}

// Parses everything into locals first and fills `data` only after the last check that can fail, so
// a rejected node leaves `data` and HasKorotkoffData untouched. Mode, date, time, the three
// pressures, the heart rate and the error code are required; the Korotkoff values and the flags
// further down fall back to defaults.
int TPresCardDocument::ReadMeasurementValues(pugi::xml_node n, TAdDataRecord &data)
{
    const QString mode = Attr(n, "Режим");
    const QString date = Attr(n, "Дата");
    const QString time = Attr(n, "Время");
    const QString sad = Attr(n, "СистАд");
    const QString mean = Attr(n, "СредАд");
    const QString dad = Attr(n, "ДиастАд");
    const QString hr = Attr(n, "Чсс");
    const QString err = Attr(n, "Ошибка");
    // Two spellings of the Korotkoff attributes are accepted. The "Кор" form wins whenever it
    // isn't empty, and it is the one WriteMeasurementNode writes, so edited values take precedence
    // over a "Корр" attribute left in the same node.
    auto pick = [&](const char *first, const char *second) {
        const QString a = Attr(n, first);
        return a.isEmpty() ? Attr(n, second) : a;
    };
    const QString korSad = pick("КорСистАд", "КоррСистАд");
    const QString korDad = pick("КорДиастАд", "КоррДиастАд");
    const QString korHr = pick("КорЧсс", "КоррЧсс");
    const QString korErr = pick("КорОшибка", "КоррОшибка");

    int vMode = 0;
    if (!ParseCardInt(mode, vMode))
        return 1;
    const QDate d = ParseCardDate(date);
    if (!d.isValid())
        return 1;
    const QTime t = ParseCardTime(time);
    if (!t.isValid())
        return 1;
    int vSad = 0, vMean = 0, vDad = 0, vHr = 0, vErr = 0;
    if (!ParseCardInt(sad, vSad) || !ParseCardInt(mean, vMean) || !ParseCardInt(dad, vDad)
        || !ParseCardInt(hr, vHr) || !ParseCardInt(err, vErr))
        return 1;

    // Without an error attribute the Korotkoff result counts as absent: the other three values are
    // ignored, even if present, and stay 0 with AdKorErrorNoResult. Malformed Korotkoff numbers
    // fall back in the same way and don't reject the measurement.
    int vKorSad = 0, vKorDad = 0, vKorHr = 0, vKorErr = AdKorErrorNoResult;
    if (!korErr.isEmpty()) {
        vKorErr = CardIntOr(korErr, AdKorErrorNoResult);
        vKorSad = CardIntOr(korSad, 0);
        vKorDad = CardIntOr(korDad, 0);
        vKorHr = CardIntOr(korHr, 0);
        // Error 0 means a valid Korotkoff result, and one such node marks the whole document as
        // having them. A missing pulse is taken from the main measurement: with "Чсс" 72 and
        // "КорЧсс" 0, KorHr becomes 72.
        if (vKorErr == 0) {
            HasKorotkoffData = true;
            if (vKorHr == 0)
                vKorHr = vHr;
        }
    }

    data.MeasureType = vMode != 0 ? 1 : 0;
    // Delphi date-time: whole days plus the time as a fraction of a day, so 18:00:00 adds 0.75.
    data.DateTime = DelphiTime::FromDate(d) + DelphiTime::FromTime(t);
    data.Sad = vSad;
    data.Mean = vMean;
    data.Dad = vDad;
    data.Hr = vHr;
    data.Error = vErr;
    data.KorSad = vKorSad;
    data.KorDad = vKorDad;
    data.KorHr = vKorHr;
    data.KorError = vKorErr;
    data.Repeated = CardIntOr(Attr(n, "Повторное"), 0);
    data.Unscheduled = CardIntOr(Attr(n, "Внеочередное"), 0);
    data.BatteryReplaced = CardIntOr(Attr(n, "Замена_батареи"), 0);
    data.BatteryBefore = CardIntOr(Attr(n, "Уровень_батареи_перед"), 0);
    data.BatteryAfter = CardIntOr(Attr(n, "Уровень_батареи_после"), 0);
    return 0;
}

// Events need only a valid date and time. As with measurements, `data` is not written until both
// have parsed.
int TPresCardDocument::ReadEventValues(pugi::xml_node n, TAdDataRecord &data)
{
    const QDate d = ParseCardDate(Attr(n, "Дата"));
    if (!d.isValid())
        return 1;
    const QTime t = ParseCardTime(Attr(n, "Время"));
    if (!t.isValid())
        return 1;
    data.DateTime = DelphiTime::FromDate(d) + DelphiTime::FromTime(t);
    data.ExamBegin = 0;
    data.FirstMeasurement = 0;
    return 0;
}

// Unpacks the cuff block into pressure and amplitude steps. Byte 117 holds the step count and the
// steps start at byte 1, four bytes each. Because a short payload is padded with zeros, one that
// ends before byte 117 has a count of 0 and yields no steps.
int TPresCardDocument::ReadKx40Cuff(pugi::xml_node cuffNode, TAdDataRecord &data)
{
    QByteArray b;
    if (ReadBase64Node(cuffNode, b) != 0)
        return 1;
    // The recorder's cuff block is 120 bytes; shorter payloads read as zeros.
    if (b.size() < 120)
        b.append(QByteArray(120 - b.size(), '\0'));
    // The rate is fixed here, as this format's cuff node is not asked for one.
    data.BellRate = 100;
    data.Bell.clear();
    // The cap keeps the reads inside the block: step 28, the last one allowed, ends at byte 4 + 4
    // * 28 = 116, just before the count byte.
    const int steps = std::min<int>(uint8_t(b[117]), 29);
    for (int i = 0; i < steps; ++i) {
        // High byte first, the reverse of U16: bytes 1 and 44 give 256 + 44 = 300. The values are
        // kept unscaled, unlike those in ReadBellChannel.
        const int pressure = uint8_t(b[1 + 4 * i]) * 256 + uint8_t(b[2 + 4 * i]);
        const int amplitude = uint8_t(b[3 + 4 * i]) * 256 + uint8_t(b[4 + 4 * i]);
        TBellData step;
        step.Pressure = float(pressure);
        step.Amplitude = float(amplitude);
        data.Bell.push_back(step);
    }
    return 0;
}

namespace {

// Both recorder formats end a good measurement node the same way: one record
// holding the current and the recorded values, tied to its XML node.
void AppendMeasurement(TAdRecordList &list, pugi::xml_node examData, pugi::xml_node record, int exclude,
                       int mode, const QString &comment, TAdDataRecord current, TAdDataRecord recorded)
{
    // The list owns the entry, while ParentNode and Node are only handles into the loaded XML
    // document and are valid no longer than it is. The writers later use Node to find the element
    // to update.
    auto entry = std::make_unique<TAdExamRecord>();
    entry->ParentNode = examData;
    entry->Node = record;
    entry->Kind = adrMeasurement;
    entry->ExcludeReason = exclude;
    entry->AnalyseMode = mode;
    entry->Comment = comment;
    entry->Data = std::move(current);
    entry->SourceData = std::move(recorded);
    list.push_back(std::move(entry));
}

} // namespace

// CardFormat must be set before records are read; the match is exact, and with any other value the
// record is skipped.
void TPresCardDocument::ReadMeasurementRecord(pugi::xml_node examData, pugi::xml_node record)
{
    if (CardFormat == QLatin1String("kx40"))
        ReadKx40Measurement(examData, record);
    else if (CardFormat == QLatin1String("rt22m"))
        ReadRt22mMeasurement(examData, record);
}

// All or nothing: a missing child element, a bad value or an undecodable cuff payload drops the
// record without an error. The comment element must exist but may be empty. Cuff steps go only
// into the current values, so the recorded copy has none.
void TPresCardDocument::ReadKx40Measurement(pugi::xml_node examData, pugi::xml_node record)
{
    const int exclude = CardIntOr(Attr(record, "Причина_исключения"), 0);
    pugi::xml_node dataNode = record.child("Данные");
    pugi::xml_node sourceNode = record.child("ДанныеИсх");
    pugi::xml_node cuffNode = record.child("Манжета");
    pugi::xml_node commentNode = record.child("Комментарий");
    if (!dataNode || !sourceNode || !cuffNode || !commentNode)
        return;
    TAdDataRecord current;
    TAdDataRecord recorded;
    if (ReadMeasurementValues(dataNode, current) != 0)
        return;
    if (ReadMeasurementValues(sourceNode, recorded) != 0)
        return;
    if (ReadKx40Cuff(cuffNode, current) != 0)
        return;
    AppendMeasurement(RecordList, examData, record, exclude, adamOscillometric, GetNodeText(commentNode),
                      std::move(current), std::move(recorded));
}

namespace {

// The order must match the reader table in ReadRt22mMeasurement, which is indexed by these values;
// chCount sizes both arrays there.
enum ChannelId {
    chBell, chMarks, chBattery, chAccelX, chAccelY, chAccelZ, chEcg1, chEcg2,
    chPressure, chPulsation, chKorotkoff, chCount
};

// Maps an element name, plus the axis or lead for accelerometer and ECG nodes, to a ChannelId. The
// name is matched with its case, while `channel` must arrive in lower case. An unknown name, axis
// or lead gives -1, and the caller passes over that node.
int ChannelOf(const QString &name, const QString &channel)
{
    if (name == QStringLiteral("Данные_колокола"))
        return chBell;
    if (name == QStringLiteral("Данные_разметки"))
        return chMarks;
    if (name == QStringLiteral("Данные_батареи"))
        return chBattery;
    if (name == QStringLiteral("Данные_акселерометра")) {
        if (channel == QLatin1String("x"))
            return chAccelX;
        if (channel == QLatin1String("y"))
            return chAccelY;
        if (channel == QLatin1String("z"))
            return chAccelZ;
        return -1;
    }
    if (name == QStringLiteral("Данные_экг")) {
        if (channel == QLatin1String("1"))
            return chEcg1;
        if (channel == QLatin1String("2"))
            return chEcg2;
        return -1;
    }
    if (name == QStringLiteral("Данные_давления"))
        return chPressure;
    if (name == QStringLiteral("Данные_пульсаций"))
        return chPulsation;
    if (name == QStringLiteral("Данные_короткова"))
        return chKorotkoff;
    return -1;
}

} // namespace

// Channels are optional, but one that is present must decode: a single bad channel drops the whole
// measurement, since nothing joins RecordList until every reader has succeeded. Signal data goes
// only into the current values.
void TPresCardDocument::ReadRt22mMeasurement(pugi::xml_node examData, pugi::xml_node record)
{
    const int exclude = CardSignedIntOr(Attr(record, "Причина_исключения"), 0);
    // Out-of-range modes are pulled to the nearest end: 7 becomes 3 and -1 becomes 0.
    const int mode = std::clamp(CardSignedIntOr(Attr(record, "Режим_анализа"), 0), 0, 3);
    pugi::xml_node dataNode = record.child("Данные");
    pugi::xml_node sourceNode = record.child("ДанныеИсх");
    pugi::xml_node commentNode = record.child("Комментарий");
    if (!dataNode || !sourceNode || !commentNode)
        return;

    // Default handles are null and test false, so a channel that is never found is simply skipped
    // by the loop below.
    pugi::xml_node channels[chCount];
    for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling()) {
        const QString name = GetNodeName(child);
        if (name.isEmpty())
            continue;
        // Only nodes marked as format 1 are taken. Other children, such as the value and comment
        // elements, are passed over here or by ChannelOf.
        if (GetAttrText(child, "Формат").toLower() != QLatin1String("1"))
            continue;
        const int id = ChannelOf(name, GetAttrText(child, "Канал").toLower());
        if (id >= 0)
            channels[id] = child; // the last matching node counts
    }

    TAdDataRecord current;
    TAdDataRecord recorded;
    if (ReadMeasurementValues(dataNode, current) != 0)
        return;
    if (ReadMeasurementValues(sourceNode, recorded) != 0)
        return;
    const QString comment = GetNodeText(commentNode);

    using Reader = int (*)(pugi::xml_node, TAdDataRecord &);
    // One reader per ChannelId, in the same order. Plain function pointers work because the
    // readers are static members; a new channel needs an entry both here and in the enum.
    static const Reader readers[chCount] = {
        &TPresCardDocument::ReadBellChannel,    &TPresCardDocument::ReadMarkChannel,
        &TPresCardDocument::ReadBatteryChannel, &TPresCardDocument::ReadAccelXChannel,
        &TPresCardDocument::ReadAccelYChannel,  &TPresCardDocument::ReadAccelZChannel,
        &TPresCardDocument::ReadEcg1Channel,    &TPresCardDocument::ReadEcg2Channel,
        &TPresCardDocument::ReadPressureChannel, &TPresCardDocument::ReadPulsationChannel,
        &TPresCardDocument::ReadKorotkoffChannel,
    };
    for (int i = 0; i < chCount; ++i)
        if (channels[i] && readers[i](channels[i], current) != 0)
            return;

    AppendMeasurement(RecordList, examData, record, exclude, mode, comment, std::move(current),
                      std::move(recorded));
}

// Needs the data, description and comment elements, and drops the event if one is missing or its
// date or time is invalid. Current and recorded values start out identical.
void TPresCardDocument::ReadEventRecord(pugi::xml_node examData, pugi::xml_node record)
{
    pugi::xml_node dataNode = record.child("Данные");
    pugi::xml_node descNode = record.child("Описание");
    pugi::xml_node commentNode = record.child("Комментарий");
    if (!dataNode || !descNode || !commentNode)
        return;
    TAdDataRecord values;
    if (ReadEventValues(dataNode, values) != 0)
        return;
    auto entry = std::make_unique<TAdExamRecord>();
    entry->ParentNode = examData;
    entry->Node = record;
    entry->Kind = adrEvent;
    entry->Description = GetNodeText(descNode);
    entry->Comment = GetNodeText(commentNode);
    entry->Data = values;
    entry->SourceData = values;
    RecordList.push_back(std::move(entry));
}

// ---- signal channels ----

int TPresCardDocument::ReadBellChannel(pugi::xml_node node, TAdDataRecord &data)
{
    QByteArray b;
    if (DecodeChannel(node, b, &data.BellRate) != 0)
        return 1;
    data.Bell.clear();
    // Each entry is four 16-bit words: amplitude, pressure, auxiliary value, position. The first
    // two are in 1/128 units, so 15360 becomes 120.0. The loop condition leaves out a trailing
    // incomplete entry.
    for (qsizetype at = 0; at + 8 <= b.size(); at += 8) {
        TBellData e;
        e.Amplitude = float(U16(b, at)) / 128.0f;
        e.Pressure = float(U16(b, at + 2)) / 128.0f;
        e.Aux = U16(b, at + 4);
        e.Position = U16(b, at + 6);
        data.Bell.push_back(e);
    }
    return 0;
}

int TPresCardDocument::ReadMarkChannel(pugi::xml_node node, TAdDataRecord &data)
{
    QByteArray b;
    if (DecodeChannel(node, b, &data.MarkRate) != 0)
        return 1;
    data.Marks.clear();
    // Each mark is a pair of unsigned words, four bytes in all; leftover bytes are dropped.
    for (qsizetype at = 0; at + 4 <= b.size(); at += 4)
        data.Marks.push_back({U16(b, at), U16(b, at + 2)});
    return 0;
}

int TPresCardDocument::ReadBatteryChannel(pugi::xml_node node, TAdDataRecord &data)
{
    return ReadSamples(node, &data.BatteryRate, data.Battery, U16);
}

// The X axis supplies AccelRate for all three axes; the Y and Z readers pass no rate pointer, so a
// rate on their nodes is neither checked nor stored.
int TPresCardDocument::ReadAccelXChannel(pugi::xml_node node, TAdDataRecord &data)
{
    return ReadSamples(node, &data.AccelRate, data.AccelX, S16);
}

int TPresCardDocument::ReadAccelYChannel(pugi::xml_node node, TAdDataRecord &data)
{
    return ReadSamples(node, nullptr, data.AccelY, S16);
}

int TPresCardDocument::ReadAccelZChannel(pugi::xml_node node, TAdDataRecord &data)
{
    return ReadSamples(node, nullptr, data.AccelZ, S16);
}

// EcgRate is taken from the first lead only; the second is read without one.
int TPresCardDocument::ReadEcg1Channel(pugi::xml_node node, TAdDataRecord &data)
{
    return ReadSamples(node, &data.EcgRate, data.Ecg1, EcgSample);
}

int TPresCardDocument::ReadEcg2Channel(pugi::xml_node node, TAdDataRecord &data)
{
    return ReadSamples(node, nullptr, data.Ecg2, EcgSample);
}

int TPresCardDocument::ReadPressureChannel(pugi::xml_node node, TAdDataRecord &data)
{
    // Unsigned, in 1/128 units: 10240 becomes 80.0.
    return ReadSamples(node, &data.PressureRate, data.Pressure,
                       [](const QByteArray &b, qsizetype at) { return float(U16(b, at)) / 128.0f; });
}

int TPresCardDocument::ReadPulsationChannel(pugi::xml_node node, TAdDataRecord &data)
{
    // Same scale as the pressure channel but signed, as pulsations swing around zero: 0xFF80 is
    // -128 and becomes -1.0.
    return ReadSamples(node, &data.PulsationRate, data.Pulsation,
                       [](const QByteArray &b, qsizetype at) { return float(S16(b, at)) / 128.0f; });
}

int TPresCardDocument::ReadKorotkoffChannel(pugi::xml_node node, TAdDataRecord &data)
{
    return ReadSamples(node, &data.KorotkoffRate, data.Korotkoff, S16);
}

// ---- writers ----

void TPresCardDocument::WriteMeasurementNode(pugi::xml_node examData, TAdExamRecord &record)
{
    pugi::xml_node node = record.Node;
    if (!node)
        return; // measurements only come from the card; nothing to update
    // Only edited values are written, and only to "Данные"; "ДанныеИсх" is left alone, so the
    // recorded values survive a save.
    if (record.Data.Changed) {
        pugi::xml_node dataNode = GetOrAddChildNode(node, "Данные");
        const TAdDataRecord &d = record.Data;
        SetAttrText(dataNode, "СистАд", QString::number(d.Sad));
        SetAttrText(dataNode, "СредАд", QString::number(d.Mean));
        SetAttrText(dataNode, "ДиастАд", QString::number(d.Dad));
        SetAttrText(dataNode, "Чсс", QString::number(d.Hr));
        SetAttrText(dataNode, "Ошибка", QString::number(d.Error));
        SetAttrText(dataNode, "КорСистАд", QString::number(d.KorSad));
        SetAttrText(dataNode, "КорДиастАд", QString::number(d.KorDad));
        SetAttrText(dataNode, "КорЧсс", QString::number(d.KorHr));
        SetAttrText(dataNode, "КорОшибка", QString::number(d.KorError));
    }
    // Written whether or not the values were edited, because exclusion, analysis mode and comment
    // can change on their own.
    SetAttrText(node, "Причина_исключения", QString::number(record.ExcludeReason));
    SetAttrText(node, "Режим_анализа", QString::number(record.AnalyseMode));
    SetChildNodeText(node, "Комментарий", record.Comment);
}

// An event that already has a node gets only its texts updated; its date and time stay as stored.
// One without a node is appended to `examData` in the layout ReadEventRecord expects.
void TPresCardDocument::WriteEventNode(pugi::xml_node examData, TAdExamRecord &record)
{
    if (record.Node) {
        SetChildNodeText(record.Node, "Описание", record.Description);
        SetChildNodeText(record.Node, "Комментарий", record.Comment);
        return;
    }
    pugi::xml_node node = examData.append_child("Запись");
    SetAttrText(node, "Тип", QStringLiteral("Событие"));
    pugi::xml_node dataNode = node.append_child("Данные");
    const QDateTime when = DelphiTime::ToDateTime(record.Data.DateTime);
    SetAttrText(dataNode, "Дата", FormatCardDate(when.date()));
    SetAttrText(dataNode, "Время", FormatCardTime(when.time()));
    SetChildNodeText(node, "Описание", record.Description);
    SetChildNodeText(node, "Комментарий", record.Comment);
    // Remembering the new node makes the next save update it instead of appending the event a
    // second time.
    record.Node = node;
    record.ParentNode = examData;
}
