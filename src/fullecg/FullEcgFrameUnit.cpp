/*
 * Builds the widgets of the full-ECG page, loads a recording into Raw and turns mouse, key, wheel
 * and timer events into moves of the shared view state Pos. An input handler asks Pos for a target
 * sample, a setter such as SetMainPosition stores it and schedules repaints, and the paint
 * callbacks then render images from Raw and Pos and copy them to the boxes. Pos works from the box
 * sizes SyncSizes gives it, so these must be current before a position or row mode is set.
 * LoadRawFile fills Raw but not Pos: ResetView has to follow it to bring in the new sample rate
 * and length.
 */
#include "FullEcgFrameUnit.h"

#include "RawFileInfoFormUnit.h"
#include "RawOpening.h"

#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/IconsUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/TimerSourceUnit.h"
#include "platform/SystemErrorText.h"

#include <QButtonGroup>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>


using namespace FullEcg;

namespace {

// Indexed by box number, so the order of the texts must match the box constants and the x
// positions in Panel121Resize.
const char *const kNavHints[nbCount] = {
    "Перейти на начало записи", "Перейти на минуту назад",   "Перейти на секунду назад",
    "Перейти на секунду вперед", "Перейти на минуту вперед", "Перейти к концу записи",
};

// The two end boxes jump once per press; the other four repeat while held. Only those four get
// timers in the constructor, so code that dereferences WaitTimers or PressTimers must ask here
// first.
bool Stepping(int box)
{
    return box != nbToStart && box != nbToEnd;
}

QWidget *Panel(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAutoFillBackground(true);
    return w;
}

void CopyImage(TGraphCustomControl *box, const QImage &image)
{
    if (QPainter *canvas = box->Canvas())
        canvas->drawImage(0, 0, image);
}

} // namespace

TFullEcgFrame::TFullEcgFrame(QWidget *owner, TTimerSource *timers) : QWidget(owner)
{
    if (!timers)
        timers = QtTimerSource();
    Timers = timers;
    // No box has the pointer over it until a move event says so.
    NavOutside.fill(true);
    BuildControls();
    BuildTools();
    Raw.SetReadProblemHandler([this] { PostReadNotices(); });
    for (int box = 0; box < nbCount; ++box) {
        if (!Stepping(box))
            continue;
        WaitTimers[size_t(box)] = timers->MakeTimer();
        PressTimers[size_t(box)] = timers->MakeTimer();
        // The wait timer stops itself and hands over to the press timer. With the 500 ms wait set
        // in UpdateNavTimers, a held box steps at once on the press, again after about 600 ms, and
        // then every 100 ms.
        WaitTimers[size_t(box)]->OnTimer = [this, box] {
            WaitTimers[size_t(box)]->Stop();
            PressTimers[size_t(box)]->Start(100);
        };
        PressTimers[size_t(box)]->OnTimer = [this, box] { NavStep(box); };
    }
    TimerFragPrecisionInfo = timers->MakeTimer();
    TimerFragPrecisionInfo->OnTimer = [this] {
        // Testing for zero or less, not just zero, lets the timer also stop itself after ResetView
        // has put the countdown to 0 while it was running: the next tick gives -1, which is set
        // back to 0. Only this last tick repaints the strip, which takes the mark away.
        if (--FragmentMarkCountdown <= 0) {
            FragmentMarkCountdown = 0;
            TimerFragPrecisionInfo->Stop();
            PaintBox121->update();
        }
    };
}

TFullEcgFrame::~TFullEcgFrame() = default;

void TFullEcgFrame::BuildControls()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setChildrenCollapsible(false);
    root->addWidget(Splitter1);

    Panel1 = Panel(Splitter1);
    // The same 128 is the floor for the upper area in resizeEvent; change both together.
    Panel1->setMinimumHeight(128);
    auto *p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    p1->setSpacing(0);
    auto *tools = Panel(Panel1);
    tools->setFixedHeight(28);
    auto *tl = new QHBoxLayout(tools);
    tl->setContentsMargins(2, 2, 2, 2);
    ButtonRawFileInfo = new QPushButton(QStringLiteral("Информация о файле"), tools);
    ButtonShowAudioList = new QPushButton(QStringLiteral("Список голосовых заметок"), tools);
    ButtonRawLabelMode = new QPushButton(QStringLiteral("Тип меток на графике"), tools);
    ButtonShowAccelState = new QPushButton(QStringLiteral("Вывод данных акселерометра"), tools);
    ButtonShowAudioList->setEnabled(false);
    // LoadRawFile enables this button when the recording holds accelerometer data.
    ButtonShowAccelState->setEnabled(false);
    connect(ButtonRawFileInfo, &QPushButton::clicked, this, &TFullEcgFrame::ButtonRawFileInfoClick);
    connect(ButtonShowAudioList, &QPushButton::clicked, this, &TFullEcgFrame::ButtonShowAudioListClick);
    for (QPushButton *b : {ButtonRawFileInfo, ButtonShowAudioList, ButtonRawLabelMode, ButtonShowAccelState})
        tl->addWidget(b);
    tl->addStretch(1);
    p1->addWidget(tools);
    NoticeLine = new QLabel(Panel1);
    NoticeLine->setStyleSheet(QStringLiteral("QLabel { background: #FFF4C0; color: #800000; padding: 2px 6px; }"));
    NoticeLine->hide();
    p1->addWidget(NoticeLine);

    auto *upper = new QHBoxLayout;
    upper->setSpacing(0);
    p1->addLayout(upper, 1);
    auto *panel11 = Panel(Panel1);
    panel11->setFixedWidth(100);
    auto *l11 = new QVBoxLayout(panel11);
    l11->setContentsMargins(0, 0, 0, 0);
    l11->setSpacing(0);
    PaintBox111 = new TGraphCustomControl(panel11);
    l11->addWidget(PaintBox111, 1);
    auto *panel112 = Panel(panel11);
    panel112->setFixedHeight(18);
    l11->addWidget(panel112);
    upper->addWidget(panel11);

    auto *plus = new QToolButton(PaintBox111);
    plus->setText(QStringLiteral("+"));
    auto *minus = new QToolButton(PaintBox111);
    minus->setText(QStringLiteral("-"));
    connect(plus, &QToolButton::clicked, this, [this] { SetAmplitudeIndex(Pos.AmplitudeIndex + 1); });
    connect(minus, &QToolButton::clicked, this, [this] { SetAmplitudeIndex(Pos.AmplitudeIndex - 1); });
    // A button group is exclusive by default, so checking one span button unchecks the others.
    // SetSpanIndex and ResetView rely on this and only ever check the new one.
    auto *group = new QButtonGroup(this);
    static const char *const kSpans[4] = {"12", "25", "50", "100"};
    for (int i = 0; i < 4; ++i) {
        SpanButtons[size_t(i)] = new QToolButton(PaintBox111);
        SpanButtons[size_t(i)]->setText(QString::fromLatin1(kSpans[i]));
        SpanButtons[size_t(i)]->setCheckable(true);
        group->addButton(SpanButtons[size_t(i)]);
        connect(SpanButtons[size_t(i)], &QToolButton::clicked, this, [this, i] { SetSpanIndex(i); });
    }
    // These buttons lie on the picture without a layout, so each resize places them by hand. The
    // four span buttons of 24 pixels take 96 of the column's 100.
    PaintBox111->OnResize = [this, plus, minus](TGraphCustomControl *) {
        const int w = PaintBox111->width();
        const int h = PaintBox111->height();
        plus->setGeometry(w - 26, h / 2 - 16, 22, 15);
        minus->setGeometry(w - 26, h / 2 + 2, 22, 15);
        // "100", "50", "25", "12" from the left.
        for (int i = 0; i < 4; ++i)
            SpanButtons[size_t(3 - i)]->setGeometry(i * 24, h - 18, 24, 18);
    };

    auto *panel12 = Panel(Panel1);
    auto *l12 = new QVBoxLayout(panel12);
    l12->setContentsMargins(0, 0, 0, 0);
    l12->setSpacing(0);
    Panel121 = panel12;
    PaintBox121 = new TGraphCustomControl(panel12);
    l12->addWidget(PaintBox121, 1);
    PaintBox122 = new TGraphCustomControl(panel12);
    PaintBox122->setFixedHeight(18);
    l12->addWidget(PaintBox122);
    upper->addWidget(panel12, 1);
    for (int box = 0; box < nbCount; ++box) {
        auto *b = new TGraphCustomControl(PaintBox121);
        b->resize(24, 24);
        b->SetTabStop(false);
        b->setToolTip(QString::fromUtf8(kNavHints[box]));
        // Without tracking, moves would arrive only while a button is held, and a box could not
        // change its look when the pointer merely passes over it.
        b->setMouseTracking(true);
        // The box shows the strip through its picture: not being opaque, it is
        // painted again, after the strip, whenever the strip under it is.
        b->setAttribute(Qt::WA_OpaquePaintEvent, false);
        // Leaving the box without a button held sends no move, only a leave.
        b->installEventFilter(this);
        b->OnPaint = [this, box](TGraphCustomControl *) { PaintNavBox(box); };
        b->OnMouseDown = [this, box](TGraphCustomControl *, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                     int y) { NavMouseDown(box, button, x, y); };
        b->OnMouseMove = [this, box](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
            NavMouseMove(box, x, y);
        };
        b->OnMouseUp = [this, box](TGraphCustomControl *, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                   int y) { NavMouseUp(box, button, x, y); };
        NavBoxes[size_t(box)] = b;
    }
    PaintBox121->OnResize = [this](TGraphCustomControl *) { Panel121Resize(); };

    Panel2 = Panel(Splitter1);
    auto *l2 = new QHBoxLayout(Panel2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->setSpacing(0);
    PaintBox21 = new TGraphCustomControl(Panel2);
    PaintBox21->setFixedWidth(100);
    PaintBox22 = new TGraphCustomControl(Panel2);
    PaintBox22->SetTabStop(true);
    l2->addWidget(PaintBox21);
    l2->addWidget(PaintBox22, 1);
    // FitMiniMode takes no sizes of its own but works from those in Pos, so SyncSizes must run
    // first.
    PaintBox22->OnResize = [this](TGraphCustomControl *) {
        SyncSizes();
        FitMiniMode();
    };
    PaintBox22->OnKeyDown = [this](TGraphCustomControl *, int &key, Qt::KeyboardModifiers shift) {
        PaintBox22KeyDown(key, shift);
    };
    // The wheel reaches a box only while the page and that box are shown,
    // which is when the card window forwards it: a notch toward the user is
    // one step forward.
    const auto wheel = [](void (TFullEcgFrame::*handler)(int, bool &), TFullEcgFrame *frame) {
        // Only the sign of delta counts: -120 and -360 both give one step forward. A zero delta
        // leaves `handled` as it was.
        return [handler, frame](TGraphCustomControl *, Qt::KeyboardModifiers, int delta, int, int, bool &handled) {
            if (delta != 0)
                (frame->*handler)(delta < 0 ? 1 : -1, handled);
        };
    };
    PaintBox121->OnMouseWheel = wheel(&TFullEcgFrame::MainRowMouseWheel, this);
    PaintBox21->OnMouseWheel = wheel(&TFullEcgFrame::MiniRowHeaderMouseWheel, this);
    PaintBox22->OnMouseWheel = wheel(&TFullEcgFrame::MiniRowsMouseWheel, this);
    Splitter1->setStretchFactor(0, 65);
    Splitter1->setStretchFactor(1, 35);

    PaintBox111->OnPaint = [this](TGraphCustomControl *) { PaintScaleBox(); };
    PaintBox121->OnPaint = [this](TGraphCustomControl *) {
        // The rendered strip is kept because RenderNavBox cuts the background of each navigation
        // box out of it.
        MainBitmap = RenderMainStrip();
        CopyImage(PaintBox121, MainBitmap);
    };
    PaintBox122->OnPaint = [this](TGraphCustomControl *) { CopyImage(PaintBox122, RenderOverview()); };
    PaintBox21->OnPaint = [this](TGraphCustomControl *) { CopyImage(PaintBox21, RenderMiniHeader()); };
    PaintBox22->OnPaint = [this](TGraphCustomControl *) { CopyImage(PaintBox22, RenderMiniRows()); };

    // Overview bar, mini-row header and mini rows move the strip while the
    // left button is held.
    const auto move = [this](int64_t p) {
        // A drag sends many moves that land on the same sample; skipping those saves a repaint of
        // four boxes each time.
        if (p != Pos.FirstSample)
            SetMainPosition(p);
    };
    PaintBox122->OnMouseDown = [this, move](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                                            int) {
        if (b != Qt::LeftButton)
            return;
        // The press itself already moves the strip, so a plain click works without any drag. The
        // header and mini-row boxes below follow the same pattern, each with a drag flag of its
        // own.
        move(Pos.OverviewPosition(x, PaintBox122->width()));
        DraggingOverview = true;
    };
    PaintBox122->OnMouseMove = [this, move](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int) {
        if (DraggingOverview)
            move(Pos.OverviewPosition(x, PaintBox122->width()));
    };
    PaintBox122->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        if (b == Qt::LeftButton)
            DraggingOverview = false;
    };
    PaintBox21->OnMouseDown = [this, move](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int,
                                           int y) {
        if (b != Qt::LeftButton)
            return;
        move(Pos.MiniHeaderPosition(y));
        DraggingMiniHeader = true;
    };
    PaintBox21->OnMouseMove = [this, move](TGraphCustomControl *, Qt::KeyboardModifiers, int, int y) {
        if (DraggingMiniHeader)
            move(Pos.MiniHeaderPosition(y));
    };
    PaintBox21->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        if (b == Qt::LeftButton)
            DraggingMiniHeader = false;
    };
    PaintBox22->OnMouseDown = [this, move](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                                           int y) {
        if (b != Qt::LeftButton)
            return;
        move(Pos.MiniRowsPosition(x, y));
        DraggingMiniRows = true;
    };
    PaintBox22->OnMouseMove = [this, move](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        if (DraggingMiniRows)
            move(Pos.MiniRowsPosition(x, y));
    };
    PaintBox22->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        if (b == Qt::LeftButton)
            DraggingMiniRows = false;
    };
}

void TFullEcgFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The upper area keeps 65 % of the frame on every resize.
    const int h = height();
    // A height of 600 gives 390 above and 210 below. A height of 150 would give 97, so the floor
    // makes it 128 and leaves 22. Below 128 the lower part is held at 0 instead of going negative.
    // A divider moved by hand goes back to this split on the next resize.
    const int top = std::max(128, h * 65 / 100);
    Splitter1->setSizes({top, std::max(0, h - top)});
}

void TFullEcgFrame::SyncSizes()
{
    // Sizes are kept at 1 or more, so a box that has no extent yet never puts a zero into the
    // calculations of Pos.
    Pos.MainWidth = std::max(1, PaintBox121->width());
    Pos.MiniWidth = std::max(1, PaintBox22->width());
    Pos.MiniHeight = std::max(1, PaintBox22->height());
}

void TFullEcgFrame::Panel121Resize()
{
    const int w = PaintBox121->width();
    const int y = PaintBox121->height() - 40;
    // The left three boxes are placed from the left edge and the right three from the right, 28
    // pixels apart. At a width of 800 the right ones start at 716, 744 and 772, and the last ends
    // at 796, 4 pixels short of the edge.
    const int xs[nbCount] = {4, 32, 60, w - 84, w - 56, w - 28};
    for (int box = 0; box < nbCount; ++box)
        NavBoxes[size_t(box)]->move(xs[box], y);
    SyncSizes();
    // Setting the same sample again lets Pos judge it against the new width, and also schedules
    // the repaint.
    SetMainPosition(Pos.FirstSample);
}

// Runs the open beside a nested event loop that ends in one of three ways: the open finishes, the
// user aborts, or the program quits. Inside, result 0 means loaded, 2 means the file holds another
// recording, and other values mean failure; the caller sees only 0 or 1 and tells a refusal apart
// through `otherId`.
int TFullEcgFrame::LoadRawFile(const QString &name, std::optional<uint32_t> recordingId,
                               std::optional<uint32_t> *otherId)
{
    // What was shown goes now, also when the new file does not open.
    Raw.Clear();
    auto progress = std::make_unique<TMessageForm>(this);
    // The file is read on a thread of its own: the window keeps answering
    // however slow the file answers, and "Прервать" gives the open up at once.
    // The progress window holds the program's input until the open ends.
    QEventLoop loop;
    bool finished = false;
    bool abandoned = false;
    // The callbacks hold references to locals of this call, so none of them may outlive it.
    progress->SetAbort([&loop, &abandoned] {
        abandoned = true;
        loop.quit();
    });
    progress->setWindowModality(Qt::ApplicationModal);
    progress->show();
    progress->SetText(QStringLiteral("Загрузка полной записи ЭКГ..."));
    TRawOpening::THooks hooks;
    // The bar follows the reader through the file (in tenths of a per cent:
    // the progress window counts in 32 bits, a file may be larger).
    hooks.Progress = [form = progress.get()](TRawOpening::TStage stage, int64_t done, int64_t total) {
        // With no total there is nothing to measure against, so only the text changes and the bar
        // is emptied.
        if (stage == TRawOpening::TStage::Preparing && total == 0) {
            form->SetText(QStringLiteral("Подготовка записи к просмотру..."));
            form->SetProgress(QString(), 0, 0);
            return;
        }
        // The product is formed in 64 bits and only the result is narrowed: 3,000,000,000 of
        // 4,000,000,000 gives 750. Taking the total as at least 1 avoids a division by zero, and
        // the clamp holds the bar at 1000 if `done` runs past the total.
        form->SetProgress(QString(), 1000,
                          int32_t(std::clamp<int64_t>(done * 1000 / std::max<int64_t>(total, 1), 0, 1000)));
    };
    hooks.Finished = [&loop, &finished] {
        finished = true;
        loop.quit();
    };
    // Declared after the loop and the flags, so it is destroyed before them and its hooks never
    // refer to locals that are already gone.
    TRawOpening opening(name, Raw, &loop, std::move(hooks), recordingId);
    // The progress window's first paint may already have let the end through.
    if (!finished && !abandoned)
        loop.exec();
    QString failure;
    // The loop also ends when the program is asked to quit: the open goes with it.
    const int32_t result = !finished || abandoned ? 1 : opening.TakeResult(Raw, failure);
    const bool failed = result != 0;
    // Written on every outcome when given, so an id left from an earlier call cannot be mistaken
    // for this one.
    if (otherId)
        *otherId = result == 2 ? opening.OtherRecording() : std::nullopt;
    // Cancelled before the progress window is destroyed, because the progress hook holds a bare
    // pointer to that window.
    if (!finished || abandoned)
        opening.Cancel();
    progress.reset();
    // Notices belong to one recording. They are reset on failure too, since the old recording is
    // already gone by then.
    DamageTold = ChangeTold = UnreachableTold = false;
    NoticesGiven = 0;
    NoticeLine->clear();
    NoticeLine->hide();
    if (failed) {
        // Given up by the user, or refused for its caller to tell: nothing to tell here.
        if (finished && !abandoned && result != 2)
            AppMessageBox::Show(this, failure.isEmpty() ? RawFormat::NotRawText() : failure,
                                QStringLiteral("Ошибка"), AppMessageBox::IconError);
        return 1;
    }
    ButtonShowAccelState->setEnabled(Raw.HasAccelData());
    // Told once the card window has given the frame its clock.
    if (Raw.GetDamagedFrom() >= 0 || Raw.GetUnreadableFrom() >= 0 || Raw.GetUnreachableFrom() >= 0)
        PostReadNotices();
    return 0;
}

void TFullEcgFrame::PostReadNotices()
{
    // Queued, so a problem met while painting does not change widgets in the middle of that paint.
    // As the frame is the context object, a call still waiting is dropped if the frame is
    // destroyed. Several waiting calls do no harm, because the told flags count each notice once.
    QMetaObject::invokeMethod(this, [this] { ShowReadNotices(); }, Qt::QueuedConnection);
}

int64_t TFullEcgFrame::ClockSecond(int64_t sample) const
{
    // An exam begun at 10:30 puts sample 2500 at 250 samples per second on second 37800 + 10 =
    // 37810. The value is not wrapped at midnight, so a long recording runs past 86400. The rate
    // is taken as at least 1 to avoid dividing by zero.
    return int64_t(GetExamStartHour()) * 3600 + int64_t(GetExamStartMinute()) * 60 +
           sample / std::max(1, Raw.GetSampleRate());
}

void TFullEcgFrame::ShowReadNotices()
{
    // The call was queued, and the recording may have been cleared before it ran.
    if (!Raw.IsLoaded())
        return;
    // Each thing that happened to the file is a notice of its own, given once.
    bool told = false;
    // Marks a kind of trouble as told the first time it is seen and counts it. `told` records
    // whether this run brought anything new, while the member flags last until the next load.
    auto tell = [&told, this](bool &toldAlready, bool happened) {
        if (toldAlready || !happened)
            return;
        toldAlready = told = true;
        ++NoticesGiven;
    };
    // A negative sample number stands for "did not happen"; sample 0 is a real position.
    tell(DamageTold, Raw.GetDamagedFrom() >= 0);
    tell(ChangeTold, Raw.IsReplacedOnDisk() || Raw.GetUnreadableFrom() >= 0);
    tell(UnreachableTold, Raw.GetUnreachableFrom() >= 0);
    // Once told, the line follows what the reader has learnt since (more of
    // the file found changed, or found to be another recording) without a new
    // notice.
    if (!told && !ChangeTold && !UnreachableTold)
        return;
    // The whole text is built anew on each run, so older notices stay visible beside a new one.
    QStringList lines;
    if (DamageTold)
        lines << RecordingDamagedText(ClockSecond(Raw.GetDamagedFrom()));
    // A replaced file makes the list of changed stretches pointless, so this line takes its place.
    if (Raw.IsReplacedOnDisk()) {
        lines << RecordingReplacedText();
    } else if (ChangeTold) {
        std::vector<TLostStretch> stretches;
        // First and Last are both inclusive, and the third value marks a run that reaches the end:
        // with 1000 samples that is a run whose Last is 999.
        for (const TRawData::TUnreadableRun &run : Raw.GetUnreadableRuns())
            stretches.push_back({ClockSecond(run.First), ClockSecond(run.Last), run.Last >= Raw.GetSampleCount() - 1});
        lines << RecordingChangedText(stretches);
    }
    if (UnreachableTold)
        lines << RecordingUnreachableText(ClockSecond(Raw.GetUnreachableFrom()),
                                          SystemErrorText::ForErrno(Raw.GetUnreachableError()));
    NoticeLine->setText(lines.join(QLatin1Char('\n')));
    NoticeLine->show();
}

void TFullEcgFrame::ButtonRawFileInfoClick()
{
    TRawFileInfoForm form(this, CardView, Raw);
    form.exec();
}

void TFullEcgFrame::SetCardView(TFullEcgHost *host)
{
    // The host is not owned and must outlive its use here. Null is accepted: the exam then starts
    // at 00:00 and there are no RR lengths. Setting a host does not reload Rr by itself; RefreshRr
    // does that.
    CardView = host;
}

void TFullEcgFrame::RefreshRr()
{
    Rr.Assign(CardView ? CardView->GetRrLengths() : std::vector<int32_t>());
}

// Brings the page to its starting state for whatever Raw holds, also when it holds nothing. Rate,
// length and box sizes go into Pos before the positions are set, because the positions depend on
// them.
void TFullEcgFrame::ResetView()
{
    ResetTools();
    ShowTimeGrid = true;
    // Without a recording the rate still gets a usable non-zero value, while the length of 0 marks
    // the view as empty.
    Pos.SampleRate = Raw.IsLoaded() ? Raw.GetSampleRate() : 100;
    Pos.SampleCount = Raw.IsLoaded() ? Raw.GetSampleCount() : 0;
    // One bit per lead: two channels give 3 (binary 11), three give 7 (binary 111). Twelve
    // channels also start with 7, so only the first three leads are shown; other counts start with
    // the first lead alone.
    switch (Raw.IsLoaded() ? Raw.GetChannelCount() : 0) {
    case 2: VisibleLeadMask = 3; break;
    case 3:
    case 12: VisibleLeadMask = 7; break;
    default: VisibleLeadMask = 1; break;
    }
    Pos.RowHeight = 32;
    ShowRrIntervals = true;
    ShowRrAxes = false;
    RefreshRr();
    SyncSizes();
    // Written straight into Pos, not through SetSpanIndex and SetAmplitudeIndex, so the button
    // must be checked here as well. Index 1 is the "25" button.
    Pos.SpanIndex = 1;
    SpanButtons[1]->setChecked(true);
    Pos.AmplitudeIndex = 2;
    Pos.MiniFirstSample = Pos.MiniLastSample = 0;
    SetMiniPosition(0);
    SetMainPosition(0);
    NavPressed.fill(false);
    NavOutside.fill(true);
    DraggingOverview = DraggingMiniHeader = DraggingMiniRows = false;
    PaintBox111->update();
    // Hides the jump mark of the previous recording; the countdown timer, if running, stops itself
    // on its next tick.
    FragmentMarkCountdown = 0;
    SetMiniMode(3);
    Panel121->show();
}

void TFullEcgFrame::RepaintPositions(bool)
{
    // All four boxes show where the strip stands, so they are refreshed together. update() only
    // schedules a paint, so several setters called in a row, as in ResetView, still cost one paint
    // per box.
    PaintBox121->update();
    PaintBox122->update();
    PaintBox21->update();
    PaintBox22->update();
}

void TFullEcgFrame::SetMainPosition(int64_t a)
{
    RepaintPositions(Pos.SetMainPosition(a));
}

void TFullEcgFrame::SetMiniPosition(int64_t a)
{
    Pos.SetMiniPosition(a);
    RepaintPositions(true);
}

void TFullEcgFrame::SetSpanIndex(int i)
{
    Pos.SetSpanIndex(i);
    // The button follows the index Pos holds after the call, not the one asked for, so the two
    // stay in step if Pos settles on another value.
    SpanButtons[size_t(Pos.SpanIndex)]->setChecked(true);
    RepaintPositions(true);
}

void TFullEcgFrame::SetAmplitudeIndex(int i)
{
    Pos.SetAmplitudeIndex(i);
    // Only the scale column and the main strip depend on the gain, so the other boxes are left
    // alone.
    PaintBox111->update();
    PaintBox121->update();
}

void TFullEcgFrame::SetMiniMode(int m)
{
    Pos.SetMiniMode(m);
    RepaintPositions(true);
}

void TFullEcgFrame::SetRowHeight(int h)
{
    // The limits make the caller's arithmetic simple: the minus key at 32 asks for 28 and gets 32.
    // A new height changes how the rows fill the box, so the mode is fitted again.
    Pos.RowHeight = std::clamp(h, 32, 128);
    FitMiniMode();
}

void TFullEcgFrame::FitMiniMode()
{
    SetMiniMode(Pos.FitMiniMode());
}

void TFullEcgFrame::GoToTime(int64_t h, int64_t m, int64_t s, int64_t ms)
{
    const int64_t p = Pos.TimePosition(h, m, s, ms);
    if (p != Pos.FirstSample)
        SetMainPosition(p);
}

// The strip moves to FragmentPosition, while the mark goes to TimePosition, the exact time asked
// for; the two can differ.
void TFullEcgFrame::GoToFragment(int64_t h, int64_t m, int64_t s, int64_t ms, bool quiet)
{
    const int64_t p = Pos.FragmentPosition(h, m, s, ms);
    if (p != Pos.FirstSample)
        SetMainPosition(p);
    if (!quiet) {
        // The position is only near the fragment: mark where it should be.
        FragmentMarkSample = Pos.TimePosition(h, m, s, ms);
        // 50 ticks of 100 ms keep the mark for about five seconds. A second jump within that time
        // starts the count afresh. The countdown must be set before the repaint, because
        // RenderMainStrip draws the mark only while it is above 0.
        FragmentMarkCountdown = 50;
        PaintBox121->repaint();
        TimerFragPrecisionInfo->Start(100);
    }
}

void TFullEcgFrame::GoToMinute(int64_t h, int64_t m)
{
    const int64_t p = Pos.MinutePosition(h, m);
    if (p != Pos.FirstSample)
        SetMainPosition(p);
}

void TFullEcgFrame::MainRowMouseWheel(int step, bool &handled)
{
    // One notch moves half a second: 125 samples at a rate of 250.
    SetMainPosition(Pos.FirstSample + int64_t(step) * (Pos.Rate() / 2));
    handled = true;
}

void TFullEcgFrame::MiniRowHeaderMouseWheel(int step, bool &handled)
{
    // One notch moves the mini rows by exactly one row, leaving the main strip where it is.
    SetMiniPosition(Pos.MiniFirstSample + int64_t(step) * Pos.GetSamplesPerRow());
    handled = true;
}

void TFullEcgFrame::MiniRowsMouseWheel(int step, bool &handled)
{
    MiniRowHeaderMouseWheel(step, handled);
}

int TFullEcgFrame::GetExamStartHour() const
{
    return CardView ? CardView->GetExamStartHour() : 0;
}

int TFullEcgFrame::GetExamStartMinute() const
{
    return CardView ? CardView->GetExamStartMinute() : 0;
}

void TFullEcgFrame::PaintBox22KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    const int64_t r = Pos.Rate();
    // A minute, or an hour with Shift: at 250 samples per second that is 15000 or 900000 samples.
    const int64_t jump = (shift & Qt::ShiftModifier) ? 3600 * r : 60 * r;
    switch (key) {
    case Qt::Key_Plus: SetRowHeight(Pos.RowHeight + 4); break;
    case Qt::Key_Minus: SetRowHeight(Pos.RowHeight - 4); break;
    case Qt::Key_Asterisk: SetRowHeight(32); break;
    case Qt::Key_Left: SetMiniPosition(Pos.MiniFirstSample - jump); break;
    case Qt::Key_Right: SetMiniPosition(Pos.MiniFirstSample + jump); break;
    default: break;
    }
}

// ---- Navigation boxes --------------------------------------------------------

void TFullEcgFrame::NavStep(int box)
{
    SetMainPosition(Pos.NavTarget(static_cast<TNavBox>(box)));
}

void TFullEcgFrame::NavMouseDown(int box, Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    // Qt's implicit grab keeps the box's mouse while the button is held.
    const bool inside = NavBoxes[size_t(box)]->rect().contains(x, y);
    if (!inside)
        return;
    // Compared with the old state before it is overwritten, so the box is redrawn only when its
    // look changes.
    const bool changed = !NavPressed[size_t(box)] || NavOutside[size_t(box)];
    NavPressed[size_t(box)] = true;
    NavOutside[size_t(box)] = false;
    if (changed)
        NavBoxes[size_t(box)]->update();
    // The first step comes with the press, so a click shorter than the 500 ms wait still moves the
    // strip once.
    NavStep(box);
    UpdateNavTimers(box);
}

void TFullEcgFrame::NavMouseMove(int box, int x, int y)
{
    // Runs for plain hovering as well as for drags. Sliding off a held box stops its repeat;
    // sliding back on starts the 500 ms wait again, without an immediate step.
    const bool outside = !NavBoxes[size_t(box)]->rect().contains(x, y);
    if (outside != NavOutside[size_t(box)]) {
        NavOutside[size_t(box)] = outside;
        NavBoxes[size_t(box)]->update();
    }
    UpdateNavTimers(box);
}

void TFullEcgFrame::NavMouseLeave(int box)
{
    if (!NavOutside[size_t(box)]) {
        NavOutside[size_t(box)] = true;
        NavBoxes[size_t(box)]->update();
    }
    UpdateNavTimers(box);
}

bool TFullEcgFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Leave)
        for (int box = 0; box < nbCount; ++box)
            if (watched == NavBoxes[size_t(box)])
                NavMouseLeave(box);
    // The leave event is only observed and passes on to the box as usual.
    return QWidget::eventFilter(watched, event);
}

void TFullEcgFrame::NavMouseUp(int box, Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    NavPressed[size_t(box)] = false;
    // Taken from the release point, so a box released under the pointer keeps its hover look.
    NavOutside[size_t(box)] = !NavBoxes[size_t(box)]->rect().contains(x, y);
    NavBoxes[size_t(box)]->update();
    UpdateNavTimers(box);
}

// Derives the timers from NavPressed and NavOutside, so it must be called after each change of
// either.
void TFullEcgFrame::UpdateNavTimers(int box)
{
    if (!Stepping(box))
        return;
    TButtonTimer &wait = *WaitTimers[size_t(box)];
    TButtonTimer &press = *PressTimers[size_t(box)];
    if (!NavPressed[size_t(box)] || NavOutside[size_t(box)]) {
        wait.Stop();
        press.Stop();
    } else if (!wait.Active() && !press.Active()) {
        wait.Start(500);
    }
}

void TFullEcgFrame::PaintNavBox(int box)
{
    CopyImage(NavBoxes[size_t(box)], RenderNavBox(box));
}

QImage TFullEcgFrame::RenderNavBox(int box)
{
    // The box lies over the main strip, and its picture is blended onto the
    // strip's pixels under it: the strip is what shows through.
    TGraphCustomControl *b = NavBoxes[size_t(box)];
    // The kept strip is missing before its first paint and has the wrong size just after a resize;
    // it is rendered again then, so the cut-out below matches the box's place.
    if (MainBitmap.size() != PaintBox121->size().expandedTo(QSize(1, 1)))
        MainBitmap = RenderMainStrip();
    QImage image = MainBitmap.copy(b->geometry()).convertToFormat(QImage::Format_RGB32);
    // A box looks pressed only while the pointer is on it. NavPressed itself stays set when the
    // pointer slides off, so the look returns when it comes back.
    const bool down = NavPressed[size_t(box)] && !NavOutside[size_t(box)];
    // The box number is used directly as the picture number, so both enumerations must keep the
    // same order.
    DrawAlphaImage(image, down ? 1 : 0, down ? 1 : 0, NavOutside[size_t(box)] ? 2 : 0,
                   NavigationImage(static_cast<TNavImage>(box)));
    return image;
}

// ---- Off-screen images -------------------------------------------------------

QImage TFullEcgFrame::RenderMainStrip()
{
    // A QImage of zero size is null and cannot be painted on, so the image is at least 1 by 1. The
    // other render methods do the same.
    QImage image(PaintBox121->size().expandedTo(QSize(1, 1)), QImage::Format_RGB16);
    TMainStripOptions o;
    o.ShowTimeGrid = ShowTimeGrid;
    o.ShowRrIntervals = ShowRrIntervals && Rr.Count() > 0;
    o.ShowRrAxes = ShowRrAxes;
    o.StartHour = GetExamStartHour();
    o.StartMinute = GetExamStartMinute();
    o.Rr = &Rr;
    // Once the countdown has ended, -1 is passed for no mark, although FragmentMarkSample keeps
    // its old value.
    o.JumpMark = FragmentMarkCountdown > 0 ? FragmentMarkSample : -1;
    PaintMainStrip(image, Raw, Pos, o);
    // Must follow PaintMainStrip, as the marks are drawn over the finished strip.
    PaintStripMarks(image);
    return image;
}

QImage TFullEcgFrame::RenderOverview()
{
    QImage image(PaintBox122->size().expandedTo(QSize(1, 1)), QImage::Format_RGB16);
    PaintOverview(image, Pos, GetExamStartHour(), GetExamStartMinute());
    return image;
}

QImage TFullEcgFrame::RenderMiniHeader()
{
    QImage image(PaintBox21->size().expandedTo(QSize(1, 1)), QImage::Format_RGB16);
    PaintMiniHeader(image, Pos, GetExamStartHour(), GetExamStartMinute());
    return image;
}

QImage TFullEcgFrame::RenderMiniRows()
{
    QImage image(PaintBox22->size().expandedTo(QSize(1, 1)), QImage::Format_RGB16);
    PaintMiniRows(image, Raw, Pos, VisibleLeadMask, MiniFragmentSpans(),
                  [this](QImage &rows) { PaintFragmentClassTexts(rows); });
    // The marks go onto the finished rows, whereas the fragment class texts are handed to
    // PaintMiniRows as a callback and drawn from inside it.
    PaintMiniMarks(image);
    return image;
}

void TFullEcgFrame::PaintScaleBox()
{
    // The column is kept from the last full paint for as long as its size and gain stay.
    const QSize size = PaintBox111->size().expandedTo(QSize(1, 1));
    // ScaleAmplitude starts at -1 and the bitmap starts empty, so the first paint always renders.
    // Anything else that comes to affect the scale's look must be added to this test, or the old
    // picture stays.
    if (ScaleBitmap.size() != size || ScaleAmplitude != Pos.AmplitudeIndex) {
        ScaleBitmap = RenderScale();
        ScaleAmplitude = Pos.AmplitudeIndex;
    }
    CopyImage(PaintBox111, ScaleBitmap);
}

QImage TFullEcgFrame::RenderScale()
{
    // Always draws afresh and leaves the kept bitmap alone; PaintScaleBox decides when a new one
    // is needed.
    QImage image(PaintBox111->size().expandedTo(QSize(1, 1)), QImage::Format_RGB16);
    PaintScale(image, Pos.AmplitudeIndex);
    return image;
}
