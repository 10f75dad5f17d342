#include "CardViewUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "card/EcgCard.h"

TCardView::TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, bool hostLaunched,
                     bool readOnly)
    : TMdiChildForm(owner), HostLaunched(hostLaunched), ReadOnly(readOnly), CardFileName(fileName),
      EcgCard(std::make_unique<TEcgCard>())
{
    if (pack)
        PackInfo = std::make_unique<TPackCardInfo>(*pack);
    FormCreate();
    ShowChild();
}

TCardView::~TCardView()
{
    FormDestroy();
}

QString TCardView::GetCardDisplayName() const
{
    return PackInfo ? PackInfo->ArchiveFile : CardFileName;
}

void TCardView::FormCreate()
{
    setWindowTitle(GetCardDisplayName());
    if (EcgCard->LoadCard(CardFileName, GlobalConfig().UseRRnFile) != 0) {
        AppMessageBox::ShowError(this, QStringLiteral("Ошибка при открытии карты:\n") + EcgCard->GetLastError());
        return;
    }
}

void TCardView::FormShow()
{
    // A card that did not load leaves nothing to show.
    if (!EcgCard->IsLoaded())
        QMetaObject::invokeMethod(this, &TMdiChildForm::CloseForm, Qt::QueuedConnection);
}

bool TCardView::IsModified() const
{
    return EcgCard->IsModified();
}

void TCardView::FormClose(QObject *, TCloseAction &action)
{
    action = caNone;
    bool saved = false;
    if (!IsModified()) {
        CancelHostResult();
        action = caFree;
    } else if (ReadOnly) {
        const int answer = AppMessageBox::Show(
            this, QStringLiteral("Карта открыта только для просмотра.\nВнесенные изменения сохраняться не будут."),
            QStringLiteral("Инфо"), AppMessageBox::IconInformation, AppMessageBox::ButtonsOkCancel);
        if (answer == AppMessageBox::mrOk) {
            CancelHostResult();
            action = caFree;
        }
    } else {
        const int answer = AskSaveCardChanges();
        if (answer == AppMessageBox::mrYes) {
            if (SaveCardChanges()) {
                saved = true;
                action = caFree;
            } else {
                AppMessageBox::ShowError(this, QStringLiteral("Ошибка при сохранении карты:\n") + SaveError);
            }
        } else if (answer == AppMessageBox::mrNo) {
            CancelHostResult();
            action = caFree;
        }
    }
    if (action == caFree)
        UpdateArchive(saved);
}

bool TCardView::SaveCardChanges()
{
    SaveError.clear();
    if (!HostLaunched || !MainForm()) {
        SaveTarget = EcgCard->GetFileName();
        return SaveCardTo(QString());
    }
    // The host's working file is never overwritten: every save is a new
    // revision beside it.
    QString revision = MainForm()->GetUseFileRevision();
    if (!MainForm()->NextFileRevision(revision)) {
        SaveTarget.clear();
        SaveError = QStringLiteral("Невозможно создать новую ревизию файла");
        return false;
    }
    const QString path = MainForm()->GetWorkingFileName(revision);
    SaveTarget = path;
    if (!MainForm()->IsInWorkingDirectory(path)) {
        SaveError = path;
        return false;
    }
    if (!SaveCardTo(path))
        return false;
    ReportHostRevision(revision);
    return true;
}

bool TCardView::SaveCardTo(const QString &path)
{
    if (EcgCard->SaveCard(path) == 0)
        return true;
    // The card names the file it could not write; a card that says nothing
    // (not loaded, unknown format) is reported by the file it was meant for.
    SaveError = EcgCard->GetLastError();
    if (SaveError.isEmpty())
        SaveError = SaveTarget;
    return false;
}

void TCardView::CancelHostResult()
{
    if (!HostLaunched)
        return;
    HostLaunched = false;
    if (MainForm())
        MainForm()->SaveResultCanceled();
}

void TCardView::ReportHostRevision(const QString &revision)
{
    if (!HostLaunched)
        return;
    HostLaunched = false;
    if (MainForm())
        MainForm()->SaveResultUpdatedRevision(revision);
}

void TCardView::UpdateArchive(bool saved)
{
    if (PackInfo && MainForm())
        MainForm()->UpdateCardArchive(*PackInfo, saved);
}

void TCardView::CloseFullEcg()
{
    // The full-ECG page comes with the raw recording viewer; until then
    // there is nothing open to close.
}

void TCardView::FormDestroy()
{
    CancelHostResult();
}
