// Print labels of the full-ECG frame: kept in the card's label text, edited
// from the main strip's menu with the name dialog.
#include "FullEcgFrameUnit.h"

#include "FullEcgCardLink.h"
#include "RawNewFragmentDialogUnit.h"

#include "Common/GraphControlUnit.h"
#include "Common/ModalRunner.h"
#include "card/EcgCard.h"

using namespace FullEcg;

// Keeps the print label list and the card's label text in step: the text is parsed into the list
// on loading, and the whole list is written back after a successful change. The menu handlers turn
// the remembered click into a sample, then add a label there or act on the nearest one. The link
// has to be set before LoadPrintLabels, which otherwise parses an empty text.
void TFullEcgFrame::SetCardLink(TFullEcgCardLink *link)
{
    CardLink = link;
}

void TFullEcgFrame::LoadPrintLabels()
{
    TEcgCard *card = CardLink ? CardLink->GetCard() : nullptr;
    PrintLabelList.Parse(card ? card->GetLabelsText() : QString());
}

void TFullEcgFrame::SavePrintLabels()
{
    if (TEcgCard *card = CardLink ? CardLink->GetCard() : nullptr)
        card->SetLabelsText(PrintLabelList.Text());
    // Runs with or without a card, and passes the current start so the strip keeps its place.
    SetMainPosition(Pos.FirstSample);
}

void TFullEcgFrame::AddPrintLabel(int64_t position, const QString &name)
{
    if (PrintLabelList.Add(position, name))
        SavePrintLabels();
}

void TFullEcgFrame::RenamePrintLabel(int index, const QString &name)
{
    if (PrintLabelList.Rename(index, name))
        SavePrintLabels();
}

void TFullEcgFrame::DeletePrintLabel(int index)
{
    if (PrintLabelList.Delete(index))
        SavePrintLabels();
}

// A bad index gives 0, which is also a possible position, so callers must check the index if the
// difference matters.
int64_t TFullEcgFrame::GetPrintLabelPosition(int index) const
{
    return index >= 0 && index < PrintLabelList.PrintLabelCount ? PrintLabelList.PrintLabelPositions[size_t(index)]
                                                                 : 0;
}

QString TFullEcgFrame::GetPrintLabelName(int index) const
{
    return index >= 0 && index < PrintLabelList.PrintLabelCount ? PrintLabelList.PrintLabelNames[size_t(index)]
                                                                 : QString();
}

int64_t TFullEcgFrame::GetMainPopupSample(int x) const
{
    return Pos.Clamp(Pos.PixelsToSamples(x) + Pos.FirstSample);
}

void TFullEcgFrame::NAddPrintLabelClick()
{
    // Checked before the dialog opens, so nobody types a name for a label that would not fit.
    if (PrintLabelList.PrintLabelCount >= kMaxPrintLabels)
        return;
    // Taken before the modal dialog runs, so the label stays tied to the position that was
    // clicked.
    const int64_t p = GetMainPopupSample(MainPopupPoint.x());
    TRawNewFragmentDialog dialog(this, parentWidget());
    dialog.setWindowTitle(QStringLiteral("Новый фрагмент"));
    dialog.SetName(QStringLiteral("Фрагмент без названия"));
    if (ModalRunner::Exec(dialog) == QDialog::Accepted)
        AddPrintLabel(p, dialog.GetName());
}

void TFullEcgFrame::NEditPrintLabelClick()
{
    const int i = PrintLabelList.Nearest(GetMainPopupSample(MainPopupPoint.x()));
    // A negative index means there is no label to rename, and indexing the names with it would be
    // out of range.
    if (i < 0)
        return;
    TRawNewFragmentDialog dialog(this, parentWidget());
    dialog.setWindowTitle(QStringLiteral("Новое имя фрагмента"));
    dialog.SetName(PrintLabelList.PrintLabelNames[size_t(i)]);
    if (ModalRunner::Exec(dialog) == QDialog::Accepted)
        RenamePrintLabel(i, dialog.GetName());
}

void TFullEcgFrame::NDeletePrintLabelClick()
{
    DeletePrintLabel(PrintLabelList.Nearest(GetMainPopupSample(MainPopupPoint.x())));
}

void TFullEcgFrame::NDeleteAllPrintLabelsClick()
{
    PrintLabelList.Clear();
    // Without this the card would keep its old text and the labels would return on the next load.
    SavePrintLabels();
}
