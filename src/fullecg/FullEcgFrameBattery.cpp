// The full-ECG frame's body positions, battery view and lead chooser.
#include "FullEcgFrameUnit.h"

#include "BatteryView.h"
#include "FullEcgCardLink.h"
#include "MiniEcgSelectLeadFormUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/BodyPosition.h"
#include "Common/GraphControlUnit.h"
#include "Common/ModalRunner.h"
#include "report/ReportDialogs.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

using namespace FullEcg;

namespace {

// Puts a battery view in place of the ECG strip: one pair of panels is hidden while the other is
// shown, and the per-minute series is painted with a cursor that the left button drags through the
// recording. A resize stores the rectangles that both painting and mouse handling read, so they
// must match the box's current size. BatteryMode decides which of a minute's three values feeds
// the levels and the scale, while the text export takes all three. Apart from IsBatteryShown, the
// panel code expects BuildBatteryPanels to have run. The body position lookup and the choice of
// leads for the mini rows are separate from this path.
QWidget *BatteryPanel(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAutoFillBackground(true);
    w->hide();
    return w;
}

void CopyTo(QPainter &p, const QRect &r, const QImage &image)
{
    p.drawImage(r.topLeft(), image);
}

} // namespace

void TFullEcgFrame::BuildBatteryPanels()
{
    Panel111 = PaintBox111->parentWidget();
    // The upper row of boxes holds the scale column and the strip; the
    // battery panels stand in for them while the battery view is shown.
    QBoxLayout *row = nullptr;
    // Looks one level down for the row that holds Panel121 and stops at the first match. If there
    // is none, row stays null and the battery panels remain children of Panel1 outside its layout.
    if (auto *outer = qobject_cast<QBoxLayout *>(Panel1->layout()))
        for (int i = 0; i < outer->count() && !row; ++i)
            if (auto *inner = qobject_cast<QBoxLayout *>(outer->itemAt(i)->layout()))
                if (inner->indexOf(Panel121) >= 0)
                    row = inner;
    Panel111Battery = BatteryPanel(Panel1);
    // The fixed width repeats the limit of the scale column this panel replaces.
    Panel111Battery->setFixedWidth(Panel111->maximumWidth());
    Panel121Battery = BatteryPanel(Panel1);
    if (row) {
        // Each battery panel goes right behind its partner, and the index is looked up anew
        // because an insert shifts what follows. A box layout gives hidden widgets no room, so the
        // visible pair takes the whole row. The stretch of 1 lets the plot panel have the spare
        // width.
        row->insertWidget(row->indexOf(Panel121) + 1, Panel121Battery, 1);
        row->insertWidget(row->indexOf(Panel111) + 1, Panel111Battery);
    }
    auto *modes = new QVBoxLayout(Panel111Battery);
    modes->setContentsMargins(4, 4, 4, 4);
    auto *group = new QButtonGroup(this);
    static const char *const kHints[3] = {"Выводить минимальный уровень батареи за минуту",
                                          "Выводить средний уровень батареи за минуту",
                                          "Выводить максимальный уровень батареи за минуту"};
    static const char *const kTexts[3] = {"Мин.", "Сред.", "Макс."};
    // Counting down puts the maximum on top of the column, while m stays the mode number, the
    // index of the text and the slot in BatteryButtons.
    for (int m = 2; m >= 0; --m) {
        auto *b = new QToolButton(Panel111Battery);
        b->setText(QString::fromUtf8(kTexts[m]));
        b->setToolTip(QString::fromUtf8(kHints[m]));
        b->setCheckable(true);
        b->setMinimumWidth(80);
        // A QButtonGroup is exclusive by default, so checking one mode button releases the other
        // two.
        group->addButton(b);
        modes->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, m] { SetBatteryMode(m); });
        BatteryButtons[size_t(m)] = b;
    }
    modes->addStretch(1);
    // A check set from code emits toggled but not clicked, so SetBatteryMode does not run here. It
    // could not: it repaints PaintBox121Battery, which is created further down.
    BatteryButtons[size_t(BatteryMode)]->setChecked(true);

    auto *l = new QVBoxLayout(Panel121Battery);
    l->setContentsMargins(0, 0, 0, 0);
    PaintBox121Battery = new TGraphCustomControl(Panel121Battery);
    l->addWidget(PaintBox121Battery);
    PaintBox121Battery->OnResize = [this](TGraphCustomControl *) { Panel121BatteryResize(); };
    PaintBox121Battery->OnPaint = [this](TGraphCustomControl *) {
        if (QPainter *canvas = PaintBox121Battery->Canvas())
            canvas->drawImage(0, 0, RenderBattery());
    };
    PaintBox121Battery->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                                             int) { PaintBox121BatteryMouseDown(b, x); };
    PaintBox121Battery->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int) {
        PaintBox121BatteryMouseMove(x);
    };
    PaintBox121Battery->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int,
                                           int) { PaintBox121BatteryMouseUp(b); };
    PopupMenuBatteryRow = new QMenu(this);
    QAction *back = PopupMenuBatteryRow->addAction(QStringLiteral("Показать график ЭКГ"));
    connect(back, &QAction::triggered, this, [this] { NShowEcgGraphClick(); });
    QAction *save = PopupMenuBatteryRow->addAction(QStringLiteral("Сохранить данные по уровню батареи"));
    connect(save, &QAction::triggered, this, [this] { N3Click(); });
    PaintBox121Battery->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox121Battery, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuBatteryRow->popup(PaintBox121Battery->mapToGlobal(at)); });
}

// The leading :: is needed because the member hides the free function of the same name. The three
// arguments are accelerometer channels 0 to 2 at the same sample.
int TFullEcgFrame::ClassifyBodyPosition(int64_t sample)
{
    return ::ClassifyBodyPosition(Raw.GetAccelSample(0, sample), Raw.GetAccelSample(1, sample),
                                  Raw.GetAccelSample(2, sample));
}

void TFullEcgFrame::SetShowBodyPosition(bool flag)
{
    ShowBodyPosition = flag;
    PaintBox121->update();
}

// isHidden reports the panel's own state, so the answer holds even when the whole viewer is not on
// the screen. Before the panels are built the answer is false.
bool TFullEcgFrame::IsBatteryShown() const
{
    return Panel121Battery && !Panel121Battery->isHidden();
}

void TFullEcgFrame::NShowBatteryLevelClick()
{
    Panel111Battery->show();
    Panel121Battery->show();
    Panel111->hide();
    Panel121->hide();
}

void TFullEcgFrame::NShowEcgGraphClick()
{
    Panel111->show();
    Panel121->show();
    Panel111Battery->hide();
    Panel121Battery->hide();
}

// Keeps the layout in members because the mouse code needs the plot's left edge and width between
// paints. The four rectangles come from one call, so they belong to the same box size.
void TFullEcgFrame::Panel121BatteryResize()
{
    const TBatteryRects r = BatteryLayout(PaintBox121Battery->width(), PaintBox121Battery->height());
    BatteryLeftScale = r.LeftScale;
    BatteryRightScale = r.RightScale;
    BatteryPlot = r.Plot;
    BatteryTimeAxis = r.TimeAxis;
    PaintBox121Battery->update();
}

// Mode 0 is the minimum and 2 the maximum; any other value falls to the average. The index must be
// below GetBatLevelCount, as it is in the loops that call this.
int TFullEcgFrame::GetBatteryLevel(int i) const
{
    switch (BatteryMode) {
    case 0: return Raw.GetBatLevelMin(i);
    case 2: return Raw.GetBatLevelMax(i);
    default: return Raw.GetBatLevelAverage(i);
    }
}

// Follows the current mode, so the scale may change when the user switches from average to
// maximum. With no records the result is 0.
int TFullEcgFrame::GetBatteryMax() const
{
    int most = 0;
    for (int i = 0; i < Raw.GetBatLevelCount(); ++i)
        most = std::max(most, GetBatteryLevel(i));
    return most;
}

void TFullEcgFrame::SetBatteryMode(int mode)
{
    // The clamp keeps the index within the three mode buttons. Setting the check here too keeps
    // the buttons right when the mode is changed from code rather than by a click.
    BatteryMode = std::clamp(mode, 0, 2);
    BatteryButtons[size_t(BatteryMode)]->setChecked(true);
    PaintBox121Battery->update();
}

QImage TFullEcgFrame::RenderBattery()
{
    // At least 1 by 1 pixel, since a zero-sized QImage is null and cannot be painted on.
    QImage image(PaintBox121Battery->size().expandedTo(QSize(1, 1)), QImage::Format_RGB16);
    image.fill(Qt::black);
    // A paint may come before any resize, with the rectangles still at their null defaults. The
    // layout is then made here, which also schedules one more update.
    if (BatteryPlot.isNull() && BatteryTimeAxis.isNull())
        Panel121BatteryResize();
    const int n = Raw.GetBatLevelCount();
    // The axis needs at least two minutes to span: one record gives n = 1 and P = 2. The levels
    // below still hold just the n recorded minutes.
    const int P = BatteryMinutesShown(n);
    TBatteryPlotInput in;
    for (int i = 0; i < n; ++i)
        in.Levels.push_back(GetBatteryLevel(i));
    in.Scale = BatteryScale(GetBatteryMax());
    in.CursorMinute = BatteryCursorMinute(Pos.CursorSample, Pos.Rate(), n);
    in.StartMinute = GetExamStartMinute();
    // Without a card window to format the time, the cursor box shows the bare minute number.
    in.CursorTimeText = CardLink ? CardLink->MinuteToHourMinText(0, in.CursorMinute)
                                 : QString::number(in.CursorMinute);
    QPainter p(&image);
    // Every part draws in its own image with the origin at 0,0 and cannot spill over its
    // neighbours. Empty rectangles are skipped because their image would be null. A new QImage has
    // undefined pixels, so draw has to cover the whole piece.
    const auto part = [&p](const QRect &r, const std::function<void(QImage &)> &draw) {
        if (r.width() <= 0 || r.height() <= 0)
            return;
        QImage piece(r.size(), QImage::Format_RGB16);
        draw(piece);
        CopyTo(p, r, piece);
    };
    part(BatteryLeftScale, [&](QImage &i) { DrawBatteryScale(i, 0, in.Scale); });
    part(BatteryPlot, [&](QImage &i) { DrawBatteryPlot(i, in); });
    part(BatteryRightScale, [&](QImage &i) { DrawBatteryScale(i, 1, in.Scale); });
    part(BatteryTimeAxis, [&](QImage &i) {
        // The axis gets the plot's left edge and width so that its labels stand under the plot's
        // minutes.
        DrawBatteryTimeAxis(i, P, BatteryPlot.left(), BatteryPlot.width(), GetExamStartHour(), GetExamStartMinute());
    });
    p.setPen(Qt::black);
    // The separators come last, over the copied parts. They lie one pixel outside the rectangle
    // they border: a plot starting at x = 40 has its line at x = 39.
    const int axisTop = BatteryTimeAxis.top();
    p.drawLine(BatteryPlot.left() - 1, 0, BatteryPlot.left() - 1, axisTop);
    p.drawLine(BatteryRightScale.left() - 1, 0, BatteryRightScale.left() - 1, axisTop);
    p.drawLine(0, axisTop - 1, image.width() - 1, axisTop - 1);
    return image;
}

void TFullEcgFrame::PaintBox121BatteryMouseDown(Qt::MouseButton button, int x)
{
    if (button != Qt::LeftButton)
        return;
    DraggingBattery = true;
    // Handled as a first move, so a plain click already jumps to the minute under the mouse.
    PaintBox121BatteryMouseMove(x);
}

void TFullEcgFrame::PaintBox121BatteryMouseMove(int x)
{
    if (!DraggingBattery)
        return;
    const int minute =
        BatteryMinuteAt(x, BatteryPlot.left(), BatteryPlot.width(), BatteryMinutesShown(Raw.GetBatLevelCount()));
    // The minute becomes its first sample: minute 3 at 250 samples per second is 3 * 250 * 60 =
    // 45000. The cast comes first so that the product is formed in 64 bits, and Clamp limits the
    // result.
    const int64_t sample = Pos.Clamp(int64_t(minute) * Pos.Rate() * 60);
    // Nothing is moved or repainted when the main strip already starts at that sample.
    if (sample != Pos.FirstSample) {
        SetMainPosition(sample);
        PaintBox121Battery->update();
    }
}

void TFullEcgFrame::PaintBox121BatteryMouseUp(Qt::MouseButton button)
{
    // Releasing another button leaves a left-button drag running.
    if (button == Qt::LeftButton)
        DraggingBattery = false;
}

bool TFullEcgFrame::SaveBatteryLevels(const QString &fileName)
{
    std::vector<TBatteryMinute> minutes;
    // The order must be that of TBatteryMinute's fields, minimum, average, maximum; the columns of
    // the text are arranged later.
    for (int i = 0; i < Raw.GetBatLevelCount(); ++i)
        minutes.push_back({Raw.GetBatLevelMin(i), Raw.GetBatLevelAverage(i), Raw.GetBatLevelMax(i)});
    if (AtomicSave::WriteFile(fileName, BatteryLevelsFileText(minutes, GetExamStartHour(), GetExamStartMinute())))
        return true;
    AppMessageBox::ShowError(this, QStringLiteral("Ошибка при сохранении файла:\n") + fileName);
    return false;
}

void TFullEcgFrame::N3Click()
{
    Report::TFileRequest request;
    request.Owner = this;
    request.Caption = QStringLiteral("Сохранить данные по уровню батареи");
    request.Filter = QStringLiteral("Текстовые файлы (*.txt)");
    request.Extension = QStringLiteral(".txt");
    const QString path = Report::ShowSaveFileDialog(request);
    // An empty path means no file was chosen. The result of the save is not needed here, as
    // SaveBatteryLevels reports a failure itself.
    if (!path.isEmpty())
        SaveBatteryLevels(path);
}

void TFullEcgFrame::NMiniRawVisibleChannelsClick()
{
    TMiniEcgSelectLeadForm form(this, Raw.GetChannelCount(), VisibleLeadMask);
    // The mask changes only when the dialog is accepted; otherwise the leads stay as they were.
    if (ModalRunner::Exec(form) == QDialog::Accepted)
        SetVisibleLeadMask(form.GetLeadMask());
}

void TFullEcgFrame::SetVisibleLeadMask(int mask)
{
    if (mask == VisibleLeadMask)
        return;
    VisibleLeadMask = mask;
    PaintBox22->update();
}
