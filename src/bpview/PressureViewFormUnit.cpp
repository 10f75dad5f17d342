#include "PressureViewFormUnit.h"

#include "AppMessageBox.h"

TPressureViewForm::TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack)
    : TMdiChildForm(owner), CardFileName(fileName)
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
    // BPDATA-PENDING: the card is read through the blood-pressure card model.
    Loaded = true;
}

void TPressureViewForm::FormShow()
{
    if (!Loaded)
        QMetaObject::invokeMethod(this, &TMdiChildForm::CloseForm, Qt::QueuedConnection);
}

bool TPressureViewForm::IsCardModified() const
{
    return Modified;
}

int TPressureViewForm::SavePresCard()
{
    return 1;
}

void TPressureViewForm::FormClose(QObject *, TCloseAction &action)
{
    action = caNone;
    bool saved = false;
    if (!IsCardModified()) {
        action = caFree;
    } else {
        const int answer =
            AppMessageBox::Show(this, QStringLiteral("Сохранить изменения в карте?"), QStringLiteral("Вопрос"),
                                AppMessageBox::IconQuestion, AppMessageBox::ButtonsYesNoCancel);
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
