// Measuring labels on the full-ECG main strip: the mouse makes, grabs and
// drags them; the frame keeps the capture and the cursor while it does.
#include "FullEcgFrameUnit.h"

#include "FullEcgCardLink.h"
#include "FullEcgMarks.h"
#include "FullEcgMenus.h"

#include "Common/GraphControlUnit.h"

#include <QPainter>
#include <QPushButton>

using namespace FullEcg;

void TFullEcgFrame::PaintBox121MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == Qt::LeftButton) {
        SavedCaptureControl = QWidget::mouseGrabber();
        PaintBox121->grabMouse();
        Labels.MouseDown(x, y, (shift & Qt::ShiftModifier) != 0, Pos, PaintBox121->width(), PaintBox121->height());
        HideMouseCursor();
        PaintBox121->repaint();
    }
    // The menu opens on a click that starts no drag (see BuildMenus).
}

void TFullEcgFrame::PaintBox121MouseMove(int x, int y)
{
    if (!Labels.LabelDragging)
        return;
    if (QWidget::mouseGrabber() != PaintBox121) {
        // Another window took the mouse: the drag is over where it stands.
        Labels.EndDrag();
        ShowMouseCursor();
        return;
    }
    Labels.MouseMove(x, y, Pos, PaintBox121->width(), PaintBox121->height());
    PaintBox121->repaint();
}

void TFullEcgFrame::PaintBox121MouseUp(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (QWidget::mouseGrabber() == PaintBox121) {
        PaintBox121->releaseMouse();
        if (SavedCaptureControl)
            SavedCaptureControl->grabMouse();
    }
    SavedCaptureControl = nullptr;
    Labels.EndDrag();
    ShowMouseCursor();
}

void TFullEcgFrame::HideMouseCursor()
{
    // The cursor would hide the end being dragged.
    PaintBox121->setCursor(Qt::BlankCursor);
}

void TFullEcgFrame::ShowMouseCursor()
{
    PaintBox121->unsetCursor();
}

void TFullEcgFrame::SetLabelMode(int mode)
{
    Labels.LabelMode = mode == 1 ? 1 : 0;
    // The button's picture names the kind a click makes.
    ButtonRawLabelMode->setText(Labels.LabelMode == 0 ? QStringLiteral("Метки: время")
                                                      : QStringLiteral("Метки: уровень"));
    ButtonRawLabelMode->setChecked(Labels.LabelMode == 1);
}

void TFullEcgFrame::SetShowLabelAxes(bool flag)
{
    Labels.ShowLabelAxes = flag;
    PaintBox121->update();
}

void TFullEcgFrame::NDeleteLastLabelClick()
{
    if (Labels.DeleteLast())
        PaintBox121->update();
}

void TFullEcgFrame::NDeleteAllLabelsClick()
{
    if (Labels.DeleteAll())
        PaintBox121->update();
}

void TFullEcgFrame::BuildTools()
{
    BuildMenus();
    BuildBatteryPanels();
    ButtonRawLabelMode->setCheckable(true);
    ButtonRawLabelMode->setToolTip(QStringLiteral("Тип меток на графике"));
    connect(ButtonRawLabelMode, &QPushButton::clicked, this, [this] { ButtonRawLabelModeClick(); });
    connect(ButtonShowAccelState, &QPushButton::clicked, this, [this] { ButtonShowAccelStateClick(); });
    SetLabelMode(0);
    PaintBox121->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers shift, int x,
                                      int y) { PaintBox121MouseDown(b, shift, x, y); };
    PaintBox121->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        PaintBox121MouseMove(x, y);
    };
    PaintBox121->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        PaintBox121MouseUp(b);
    };
}

void TFullEcgFrame::ResetTools()
{
    PrintLabelList.Clear();
    Labels.Clear();
    ShowFragments = false;
    FragmentFilter = 0;
    MiniPopupFragment = -1;
    DraggingBattery = false;
    if (Panel111Battery) {
        Panel111Battery->hide();
        Panel121Battery->hide();
        Panel111->show();
    }
}

void TFullEcgFrame::PaintStripMarks(QImage &image)
{
    if (PrintLabelList.PrintLabelCount > 0)
        DrawPrintLabelFlags(image, Pos, PrintLabelList);
    if (ShowBodyPosition && Raw.HasAccelData())
        DrawBodyPositions(image, Pos, [this](int64_t s) { return ClassifyBodyPosition(s); });
    // The measuring labels are what the user is reading off: they go over the
    // flags and pictures, which still show around a value box.
    if (Labels.LabelCount > 0) {
        QPainter p(&image);
        Labels.Draw(p, Pos, image.width(), image.height());
    }
}

std::vector<std::pair<int64_t, int64_t>> TFullEcgFrame::MiniFragmentSpans() const
{
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const auto &mark : FragmentMarks())
        spans.push_back(mark.second);
    return spans;
}

void TFullEcgFrame::PaintFragmentClassTexts(QImage &image)
{
    if (!ShowFragments || !CardLink)
        return;
    std::vector<TFragmentText> texts;
    for (const auto &[index, span] : FragmentMarks())
        texts.push_back({span.first, span.second, CardLink->GetFragmentClassText(index)});
    DrawFragmentClassTexts(image, Pos, texts);
}

void TFullEcgFrame::PaintMiniMarks(QImage &image)
{
    DrawMiniPrintLabels(image, Pos, PrintLabelList);
}
