/*
 * Supplies the blood-pressure card and the window that the card-window tests start from. Build()
 * fills a builder in memory with 48 measurements and one event, and makes three of the
 * measurements special through the index constants of the header. OpenWindow() writes a builder to
 * disk and opens a window on that file. The global column setting is cleared before the window is
 * constructed, so an earlier test's columns do not carry over.
 */
#include "PresViewCard.h"

#include "TestApp.h"
#include "TestPaths.h"
#include "Common/ConfigFileFormat.h"
#include "bpview/PressureViewFormUnit.h"

#include <cmath>

namespace PresViewCard {

BpCardBuilder Build()
{
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    b.Params.OscCorrection = 0;
    b.Params.KorCorrection = 0;
    b.Params.AdaptationTime = 0;
    b.Params.AverageMethod = 0;
    b.Params.SpecIntervals[1] = {};
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
    // Measurements every 30 minutes for a day; the event comes between the
    // 8th and 9th measurement, so it is record 9.
    for (int i = 0; i < 48; ++i) {
        const QDateTime when = start.addSecs(i * 1800);
        // One wave a day: 1 at 15:00, -1 at 03:00. Sad therefore reaches at most 122 + 14 + 4 =
        // 140, far below the limit of 260, so only the 280 set further down crosses it.
        const double phase = std::cos((when.time().hour() - 15) * M_PI / 12.0);
        const int sad = 122 + int(std::lround(14 * phase)) + (i % 5);
        const int dad = 78 + int(std::lround(8 * phase)) + (i % 3);
        const int hr = 64 + int(std::lround(10 * phase)) + (i % 4);
        BpRecord r = BpCardBuilder::Measurement(when, sad, dad, hr);
        r.Cuff.clear();
        r.AnalyseMode = std::string("2");
        for (BpValues *v : {&r.Data, &r.Source}) {
            v->HasKorotkoff = true;
            v->KorSad = sad - 2;
            v->KorDad = dad + 1;
            v->KorHr = hr;
            v->KorError = 0;
            v->Mode = 1;
        }
        if (i == kFailedIndex) {
            r.Data.Error = r.Source.Error = 6;
            r.Data.KorError = r.Source.KorError = 11;
        }
        if (i == kExcludedIndex)
            r.Exclude = std::string("1");
        if (i == kRejectedIndex) {
            r.Data.Sad = r.Source.Sad = 280; // above the rejection limit of 260
        }
        r.Comment = i == 1 ? "  Головная   боль \r\n\r\n \t\r\nутром" : "";
        b.Records.push_back(r);
    }
    // Appended last although its time is 13:40; the loaded list is in time order, which puts it at
    // kEventIndex.
    b.Records.push_back(BpCardBuilder::Event(start.addSecs(8 * 1800 + 600), "Прием пищи", "Обед"));
    return b;
}

std::unique_ptr<TPressureViewForm> OpenWindow(QString &path)
{
    return OpenWindow(Build(), path);
}

std::unique_ptr<TPressureViewForm> OpenWindow(const BpCardBuilder &card, QString &path)
{
    TestApp::EnsureApp();
    GlobalConfig().Pres_Exam_Table_Column_Config = QString();
    path = card.WriteTo(TestPaths::ScratchDir());
    auto view = std::make_unique<TPressureViewForm>(nullptr, path, nullptr);
    view->resize(1400, 900);
    return view;
}

} // namespace PresViewCard
