// Writes a starting corpus for the fuzz targets: for each reader, a few valid
// inputs made by the same writers the tests use, so that a short run already
// reaches past the first checks of every format. Targets of structured input
// (recorder replies, chart signals) start from libFuzzer's own inputs.
//
// Usage: make_fuzz_seeds FOLDER — writes FOLDER/<target>/<seed> files.
#include "BpCardBuilder.h"
#include "CalcDataWriter.h"
#include "LegacyCardWriter.h"
#include "ProbaStreamBuilder.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "VoiceFileWriter.h"

#include "Common/CodePage.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "Common/MailArchive.h"
#include "bpprint/PresPrintSections.h"
#include "card/CreateCardPack.h"
#include "fullecg/PrintLabels.h"
#include "shell/SingleInstanceUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString g_root;
bool g_failed = false;

void Seed(const char *target, const char *name, const QByteArray &bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QLatin1String(target);
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!QDir().mkpath(dir) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()
        || !f.flush()) {
        std::fprintf(stderr, "cannot write the seed %s/%s\n", target, name);
        g_failed = true;
    }
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        g_failed = true;
        return {};
    }
    return f.readAll();
}

void EcgCards(const QString &work)
{
    LegacyCardWriter legacy(30);
    legacy.Fragments.push_back(LegacyCardWriter::MakeFragment(20, 40, 7));
    Seed("legacycard", "thirty-minutes.ecg", legacy.MainBytes());

    const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(30, 2, 1);
    TCreateCardPack pack;
    pack.MeasurementId = 0x5EED00A1u;
    QStringList info{QStringLiteral("Имя=Пётр Ёлкин"), QStringLiteral("Возраст_лет=54")};
    try {
        pack.CreateEcgCard(work + QStringLiteral("/seed.vorn"), content.Streams(), 1, info);
        Seed("xmlcard", "thirty-minutes.vorn", ReadFile(pack.CardFileName));
        MailArchive::TSentFiles sent;
        QString error;
        const QString archive = work + QStringLiteral("/sent.zip");
        if (MailArchive::Create(archive, QStringList{pack.CardFileName}, QStringLiteral("ЭКГ"),
                                QStringLiteral("doctor@example.org"), sent, &error))
            Seed("card_archive", "ecg-card.zip", ReadFile(archive));
        else
            std::fprintf(stderr, "archive: %s\n", qPrintable(error)), g_failed = true;
    } catch (...) {
        std::fprintf(stderr, "the XML card was not made\n");
        g_failed = true;
    }

    const QByteArray image = RecorderImage::BuildImage(content.Streams());
    Seed("ramdump", "thirty-minutes.ram", RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image)));
    Seed("ramdiary", "diary.txt",
         CodePage::ToCp1251(RecorderImage::DiaryLines({}).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));

    const std::vector<CalcDataWriter::TEntries> blocks = CalcDataWriter::SplitContent(content, 3);
    Seed("memory_card", "blocks.dat", CalcDataWriter::BlockFile(0x5EED00A1u, blocks));
    Seed("memory_card", "chunks.dat", CalcDataWriter::ChunkFile(0x5EED00A1u, blocks, 4096));
}

void BpCards()
{
    for (bool rt22m : {false, true}) {
        BpCardBuilder card = rt22m ? BpCardBuilder::Rt22mCard() : BpCardBuilder::Kx40Card();
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
        for (int i = 0; i < 12; ++i)
            card.Records.push_back(BpCardBuilder::Measurement(start.addSecs(i * 1800), 118 + i, 76 + i % 5, 64 + i));
        card.Records.push_back(BpCardBuilder::Event(start.addSecs(3000), "Приём пищи"));
        const QByteArray xml = QByteArray::fromStdString(card.Xml());
        const char *name = rt22m ? "rt22m.bpm" : "kx40.bpm";
        for (const char *target : {"bpmcard", "prescard_tables", "pres_card_summary"})
            Seed(target, name, xml);
    }
    Seed("presprint_settings", "rows.txt",
         QByteArray::number(ParsePresPrintMainConfig(QStringLiteral("255"))) + '\n'
             + FormatPresPrintCorrConfig({1, 2, 3, 4, 5, 6}).toUtf8());
}

void Recordings()
{
    Seed("raw_recording", "v4.raw", RawRecordingWriter::V4File(false, 0x5EED00A1u, 3));
    Seed("raw_recording", "v5.raw", RawRecordingWriter::V5File(0x5EED00A1u, 3, 200, 400));
    Seed("raw_recording", "v6.raw", RawRecordingWriter::V6File(0x5EED00A1u, 3, 200, 400));

    VoiceFileWriter::TNoteFormat format;
    Seed("voice_notes", "two-notes.wav",
         VoiceFileWriter::NoteBlock(0x5EED00A1u, format, VoiceFileWriter::TestAudio(800, 1))
             + VoiceFileWriter::AudioBlock(0x5EED00A1u, VoiceFileWriter::TestAudio(600, 2))
             + VoiceFileWriter::NoteBlock(0x5EED00A1u, format, VoiceFileWriter::TestAudio(400, 3)));

    FullEcg::TPrintLabels labels;
    labels.Add(1200, QStringLiteral("Пароксизм"));
    labels.Add(86000, QStringLiteral("ST"));
    Seed("print_labels", "two-labels.txt", CodePage::ToCp1251(labels.Text()));

    Seed("proba_stream", "pairs.bin", QByteArray(1, '\0') + ProbaStream::LeadPairs(40));
    Seed("proba_stream", "quads.bin", QByteArray(1, '\1') + ProbaStream::LeadQuads(40, 200));
    Seed("proba_stream", "frames.bin", QByteArray(1, '\2') + ProbaStream::FramedEcg(20, 5));
}

void ShellInputs()
{
    Seed("instance_request", "open.bin", InstanceRequestFrame(2, QStringLiteral("/home/doctor/Ёлкин П.С..vorn")));
    Seed("instance_request", "front.bin", InstanceRequestFrame(1, QString()));
    Seed("launch_file", "open.ini",
         "[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\nDirectory=/home/doctor/exams\r\n"
         "Operation=Open\r\nExistingFilePrefix=P102\r\nUseFileRevision=r0\r\nFileExtension=.vorn\r\n"
         "ReadOnly=0\r\n[Patient]\r\nName=\xd0\x81\xd0\xbb\xd0\xba\xd0\xb8\xd0\xbd\r\n");
    const TConfigFile defaults;
    Seed("settings_file", "defaults.ini", SettingsToBytes(defaults));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    EcgCards(work.path());
    BpCards();
    Recordings();
    ShellInputs();
    return g_failed ? 1 : 0;
}
