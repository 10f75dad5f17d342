#include "PressureViewFormUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/MessageFormUnit.h"
#include "bpdata/PresCardDocument.h"

TPressureViewForm::TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack)
    : TMdiChildForm(owner), CardFileName(fileName), Document(std::make_unique<TPresCardDocument>())
{
    if (pack)
        PackInfo = std::make_unique<TPackCardInfo>(*pack);
    FormCreate();
    ShowChild();
}

TPressureViewForm::~TPressureViewForm() = default;

QString TPressureViewForm::GetCardCaption() const
{
    return PackInfo ? PackInfo->ArchiveFile : CardFileName;
}

void TPressureViewForm::FormCreate()
{
    setWindowTitle(GetCardCaption());
    auto progress = std::make_unique<TMessageForm>(this);
    progress->show();
    progress->SetText(QStringLiteral("Загрузка карты АД..."));
    const bool loaded = Document->LoadPresCard(CardFileName);
    // Gone before any box about the load appears, failed or not.
    progress.reset();
    if (!loaded) {
        AppMessageBox::ShowError(this, Document->LoadErrorText);
        return;
    }
    Document->CardModified = false;
    for (const QString &warning : Document->LoadWarnings)
        AppMessageBox::Show(this, warning, QStringLiteral("Инфо"), AppMessageBox::IconWarning);
}

void TPressureViewForm::FormShow()
{
    // A card that did not load leaves nothing to show.
    if (IsLoadFailed())
        QMetaObject::invokeMethod(this, &TMdiChildForm::CloseForm, Qt::QueuedConnection);
}

bool TPressureViewForm::IsLoadFailed() const
{
    return Document->LoadFailed;
}

bool TPressureViewForm::IsCardModified() const
{
    return !Document->LoadFailed && Document->CardModified;
}

int TPressureViewForm::SavePresCard()
{
    return Document->SavePresCard();
}

void TPressureViewForm::FormClose(QObject *, TCloseAction &action)
{
    action = caNone;
    bool saved = false;
    if (!IsCardModified()) {
        action = caFree;
    } else {
        const int answer = AskSaveCardChanges();
        if (answer == AppMessageBox::mrYes) {
            if (SavePresCard() == 0) {
                saved = true;
                action = caFree;
            } else {
                AppMessageBox::ShowError(this, QStringLiteral("Невозможно сохранить файл:\n") + CardFileName);
            }
        } else if (answer == AppMessageBox::mrNo) {
            action = caFree;
        }
    }
    if (action == caFree && PackInfo && MainForm())
        MainForm()->UpdateCardArchive(*PackInfo, saved);
}
