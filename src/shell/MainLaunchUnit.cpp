// The main window's side of the host launch: what it opens for the host's
// task and how a result ends the program.
#include "MainUnit.h"

#include "CardOpenRead.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/OffWindowWork.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "Common/CommonUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "ShellSettingsUnit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

void TVornDesk_MainForm::LoadLaunchContext(const QString &path)
{
    const TLaunchContext::TLoadResult result = Launch.Load(path);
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
            std::shared_ptr<TCardOpenRead> read;
            if (!OffWindowWork::Run<std::shared_ptr<TCardOpenRead>>(
                    this, QStringLiteral("Чтение карты..."),
                    [file, useRrn](TWorkStop &) {
                        auto r = std::make_shared<TCardOpenRead>();
                        r->Ecg = std::make_unique<TEcgCard>();
                        r->Ecg->LoadCard(file, useRrn);
                        return r;
                    },
                    read)) {
                SaveResultCanceled();
                return;
            }
            new TCardView(this, file, nullptr, std::move(read->Ecg), true,
                          Launch.Value(QStringLiteral("Context.ReadOnly")) == QLatin1String("1"));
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

void TVornDesk_MainForm::WriteLaunchFile()
{
    if (!Launch.Write())
        AppMessageBox::ShowError(isVisible() ? this : nullptr,
                                 QStringLiteral("Ошибка при записи результата в файл запуска:\n") +
                                     Launch.LaunchFileName());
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
