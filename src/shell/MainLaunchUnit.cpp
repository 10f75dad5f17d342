// The main window's side of the host launch: what it opens for the host's
// task and how a result ends the program.
#include "MainUnit.h"

#include "CardOpenRead.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/OffWindowWork.h"
#include "card/CardRecording.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "Common/CommonUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "ShellSettingsUnit.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

void TVornDesk_MainForm::LoadLaunchContext(const QString &path)
{
    // The host may keep its launch file, and its working folder the checks
    // look at, on a share that stops answering: they are read off the
    // window's thread, and "Прервать" starts no task, as a file that cannot
    // be read does.
    struct TLoaded {
        TLaunchContext Context;
        TLaunchContext::TLoadResult Result = TLaunchContext::LoadUnreadable;
    } loaded;
    if (!OffWindowWork::Run<TLoaded>(
            this, QStringLiteral("Чтение файла запуска..."),
            [path](TWorkStop &) {
                TLoaded l;
                l.Result = l.Context.Load(path);
                return l;
            },
            loaded))
        return;
    Launch = loaded.Context;
    const TLaunchContext::TLoadResult result = loaded.Result;
    if (result == TLaunchContext::LoadUnreadable)
        return;

    if (result == TLaunchContext::LoadRejected) {
        const QString message = Launch.CheckMessage();
        // A file without our signature is not the host's: leave it alone.
        if (Launch.FailedStep() != 1) {
            Launch.SetResultFailed(message);
            WriteLaunchFile();
        }
        CloseQueryAttached = false;
        AppMessageBox::ShowError(this, QStringLiteral("Ошибка в параметрах запуска:\n") + message);
        CloseLater();
        return;
    }

    const QString modality = Launch.Value(QStringLiteral("Context.Modality"));
    const QString operation = Launch.Value(QStringLiteral("Context.Operation"));
    if (modality == QLatin1String("Zel")) {
        AppMessageBox::ShowInfo(this, QStringLiteral("Эта версия не поддерживает команды KESA для карт АД"));
        WMLaunchCanceled();
        return;
    }

    try {
        if (operation == QLatin1String("Create")) {
            auto *reg = new TRegEcgForm(this, QString(), ShellSettings::Config(), true);
            reg->ComboBoxCardLocation->clear();
            reg->ComboBoxCardLocation->addItem(Launch.Value(QStringLiteral("Context.Directory")));
            reg->ComboBoxCardLocation->setCurrentIndex(0);
            reg->ComboBoxCardLocation->setEnabled(false);
            reg->PNGButtonSelectLocation->setEnabled(false);
            reg->EditPacientName->setText(Launch.Value(QStringLiteral("Patient.Name")));
            reg->EditAge->setText(Launch.Value(QStringLiteral("Patient.Age")));
            reg->EditHeight->setText(Launch.Value(QStringLiteral("Patient.Height")));
            reg->EditWeight->setText(Launch.Value(QStringLiteral("Patient.Weight")));
            // The host writes the sex as a word; one starting with "f" or "ж" is
            // female, anything else (an empty text too) male.
            reg->ComboBoxSex->setCurrentIndex(SexIndexFromText(Launch.Value(QStringLiteral("Patient.Sex"))));
        } else {
            // The host's working folder may be on a share that stops
            // answering: the card is read off the window's thread, and
            // "Прервать" gives the task back as cancelled.
            const QString file = Launch.GetWorkingFileName(QString());
            const bool useRrn = GlobalConfig().UseRRnFile;
            const TLaunchContext launch = Launch;
            std::shared_ptr<TCardOpenRead> read;
            if (!OffWindowWork::Run<std::shared_ptr<TCardOpenRead>>(
                    this, QStringLiteral("Чтение карты..."),
                    [file, useRrn, launch](TWorkStop &stop) {
                        auto r = std::make_shared<TCardOpenRead>();
                        r->Ecg = std::make_unique<TEcgCard>();
                        r->Ecg->LoadCard(file, useRrn);
                        // The recording goes by the host's prefix, and only
                        // one inside its working folder is followed.
                        if (r->Ecg->IsLoaded() && !stop.Stopped()) {
                            const QString raw = CardRecording::RawPath(launch.GetWorkingDirectory()
                                                                       + launch.GetExistingFilePrefix());
                            if (launch.IsInWorkingDirectory(raw) && QFileInfo::exists(raw))
                                r->Recording = raw;
                        }
                        return r;
                    },
                    read)) {
                SaveResultCanceled();
                return;
            }
            new TCardView(this, file, nullptr, std::move(read->Ecg), true,
                          Launch.Value(QStringLiteral("Context.ReadOnly")) == QLatin1String("1"), read->Recording);
        }
    } catch (...) {
        return;
    }

    // No other card or recorder window may open during the host's task.
    MainToolButtonReg->setEnabled(false);
    MainToolButtonOpen->setEnabled(false);
    MainMenuReg->menuAction()->setEnabled(false);
    MainMenuOpenCard->setEnabled(false);
    MainMenuOpenRam->setEnabled(false);
}

std::function<TMainFormServices::TNextRevision()> TVornDesk_MainForm::NextRevisionFinder() const
{
    return [launch = Launch] {
        TNextRevision next;
        next.Revision = launch.GetUseFileRevision();
        next.Found = launch.NextFileRevision(next.Revision);
        if (next.Found) {
            next.Path = launch.GetWorkingFileName(next.Revision);
            next.Inside = launch.IsInWorkingDirectory(next.Path);
        }
        return next;
    };
}

void TVornDesk_MainForm::WriteLaunchFile()
{
    // Written off the window's thread, beside the host's file wherever it
    // lies; "Прервать" leaves the launch file as it was.
    // The window on its way out owns nothing more.
    QWidget *owner = isVisible() && !Destroyed ? this : nullptr;
    const TLaunchContext launch = Launch;
    struct TWritten {
        bool Ok = false;
        QString Error;
    } written;
    if (!OffWindowWork::Run<TWritten>(
            owner, QStringLiteral("Запись результата в файл запуска..."),
            [launch](TWorkStop &stop) {
                TWritten w;
                w.Ok = launch.Write(&w.Error, [&stop] { return stop.BeginPlacing(); });
                return w;
            },
            written))
        return;
    // The host waits for its result: a write that failed is told with its
    // cause, whether or not its progress window showed.
    if (!written.Ok)
        AppMessageBox::ShowError(owner, QStringLiteral("Ошибка при записи результата в файл запуска:\n")
                                            + Launch.LaunchFileName()
                                            + (written.Error.isEmpty() ? QString() : QLatin1Char('\n') + written.Error));
}

void TVornDesk_MainForm::FinishHostTask()
{
    CloseQueryAttached = false;
    WriteLaunchFile();
    CloseLater();
}

void TVornDesk_MainForm::WMCardCreated()
{
    if (Launch.SetResultCardCreated(NewCardFileName, RecordingStartText, RecordingDurationText,
                                    EcgFragmentCountText))
        FinishHostTask();
}

void TVornDesk_MainForm::WMCardSaved()
{
    if (Launch.SetResultCardSaved(NewCardFileName))
        FinishHostTask();
}

void TVornDesk_MainForm::WMRegistrationCanceled()
{
    if (Launch.SetResultCanceled())
        FinishHostTask();
}

void TVornDesk_MainForm::WMLaunchCanceled()
{
    if (Launch.SetResultCanceled())
        FinishHostTask();
}

void TVornDesk_MainForm::SaveResultCanceled()
{
    if (Launch.SetResultCanceled())
        FinishHostTask();
}

void TVornDesk_MainForm::SaveResultUpdatedRevision(const QString &revision)
{
    if (Launch.SetResultUpdatedRevision(revision))
        FinishHostTask();
}

void TVornDesk_MainForm::SetHostCardResult(const QString &newCardFileName, const QString &recordingStart,
                                           const QString &recordingDuration, const QString &fragmentCount)
{
    NewCardFileName = newCardFileName;
    RecordingStartText = recordingStart;
    RecordingDurationText = recordingDuration;
    EcgFragmentCountText = fragmentCount;
}
