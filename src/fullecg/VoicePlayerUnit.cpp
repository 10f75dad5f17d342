/*
 * Shows a list of voice notes with playback controls and drives a TAudioThread that does the
 * sounding. Clicks become requests posted to the thread, and PlayRecord is the one path that loads
 * a note: it stops the thread, refills PlaybackStream, hands over the note and posts play. Nothing
 * is pushed back from the thread here; a timer polls its position and state and refreshes the
 * status line and progress bar. SetRecords supplies the notes before they can be played, and
 * polling runs between Start and Stop.
 */
#include "VoicePlayerUnit.h"

#include "VoiceRecList.h"

#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"
#include "Common/TimerSourceUnit.h"

#include <QAudioDevice>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Covers the hand-placed controls: 4 pixels of margin, a 14-pixel progress bar, a gap of 6,
// buttons of 30 and 4 below make 58.
constexpr int kToolHeight = 58;
constexpr int kStatusHeight = 20;
constexpr int kButtonSize = 30;

// Pads but never cuts: 7 gives "07", while 125 minutes still give "125".
QString TwoDigits(int64_t v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString VolumeHint(bool muted, int volume)
{
    return QStringLiteral("Громкость, ") + (muted ? QStringLiteral("отключено") : QString::number(volume) + '%');
}

// Keeps the order of audioOutputs(), because a name's place in this list is used as the device
// number.
QStringList SystemOutputNames()
{
    QStringList names;
    for (const QAudioDevice &d : QMediaDevices::audioOutputs())
        names << d.description();
    return names;
}

// The thread opens outputs by their place in QMediaDevices::audioOutputs();
// the player starts on the system's default one.
int DefaultOutputNumber()
{
    const QAudioDevice def = QMediaDevices::defaultAudioOutput();
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    for (int i = 0; i < outputs.size(); ++i)
        if (outputs[i].id() == def.id())
            return i;
    // Also reached when the system has no outputs at all, so 0 does not mean that a device exists.
    return 0;
}

} // namespace

// Only a thread created here is paired with the system's default output; with a supplied thread
// DeviceNumber keeps its initial value. The controls are built before the thread exists, so
// nothing in BuildControls may post a request.
TVoicePlayer::TVoicePlayer(QWidget *parent, const QString &title, int muteGap, TTimerSource *timers,
                           std::unique_ptr<TAudioThread> thread)
    : QWidget(parent), OutputNames(SystemOutputNames), MuteGap(muteGap),
      StatusText(QStringLiteral("Ожидание")), PositionText(QStringLiteral("- / -"))
{
    BuildControls(title);
    if (thread) {
        Thread = std::move(thread);
    } else {
        Thread = std::make_unique<TAudioThread>();
        DeviceNumber = DefaultOutputNumber();
    }
    TimerInfo = (timers ? timers : QtTimerSource())->MakeTimer();
    TimerInfo->OnTimer = [this] { TimerInfoTimer(); };
    TrackBar1->setToolTip(VolumeHint(false, Volume));
}

TVoicePlayer::~TVoicePlayer()
{
    // Stopped first because a tick reads Thread, which is about to go.
    TimerInfo->Stop();
    // The thread ends (closing the sound output) before the note's audio is freed.
    Thread.reset();
}

void TVoicePlayer::BuildControls(const QString &title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelInfo = new QWidget(this);
    PanelInfo->setAutoFillBackground(true);
    auto *infoLayout = new QHBoxLayout(PanelInfo);
    infoLayout->setContentsMargins(8, 4, 8, 4);
    PanelInfoCaption = new QLabel(title, PanelInfo);
    QFont bold = PanelInfoCaption->font();
    bold.setBold(true);
    PanelInfoCaption->setFont(bold);
    infoLayout->addWidget(PanelInfoCaption);
    layout->addWidget(PanelInfo);

    PanelList = new QWidget(this);
    auto *listLayout = new QVBoxLayout(PanelList);
    listLayout->setContentsMargins(4, 0, 4, 4);
    ListViewRecords = new QTreeWidget(PanelList);
    ListViewRecords->setRootIsDecorated(false);
    ListViewRecords->setUniformRowHeights(true);
    ListViewRecords->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewRecords->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewRecords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewRecords->setHeaderLabels(VoiceRecList::ColumnCaptions());
    ListViewRecords->header()->setStretchLastSection(false);
    const int widths[] = {64, 128, 128, 128, 150};
    for (int c = 0; c < 5; ++c)
        ListViewRecords->setColumnWidth(c, widths[c]);
    connect(ListViewRecords, &QTreeWidget::itemDoubleClicked, this, [this] { PNGButtonPlayClick(); });
    listLayout->addWidget(ListViewRecords);
    layout->addWidget(PanelList, 1);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(kStatusHeight);
    auto *statusLayout = new QHBoxLayout(Panel1);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    PaintBox1 = new TGraphCustomControl(Panel1);
    PaintBox1->OnPaint = [this](TGraphCustomControl *) { PaintBox1Paint(); };
    statusLayout->addWidget(PaintBox1);
    layout->addWidget(Panel1);

    PanelTool = new QWidget(this);
    PanelTool->setFixedHeight(kToolHeight);
    // The tool panel has no layout. Its resize events arrive through eventFilter, which has the
    // controls placed by hand.
    PanelTool->installEventFilter(this);
    layout->addWidget(PanelTool);

    PaintBox2 = new TGraphCustomControl(PanelTool);
    PaintBox2->setFixedHeight(14);
    PaintBox2->setCursor(Qt::PointingHandCursor);
    PaintBox2->OnPaint = [this](TGraphCustomControl *) { PaintBox2Paint(); };
    PaintBox2->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int) {
        PaintBox2MouseDown(b, x);
    };

    // The fixed size matters: PanelToolResize steps by kButtonSize and does not ask a button for
    // its width.
    const auto button = [this](const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(PanelTool);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(20, 20));
        b->setAutoRaise(true);
        b->setFixedSize(kButtonSize, kButtonSize);
        return b;
    };
    PNGButtonPrev = button(QStringLiteral("Предыдущий"), QStyle::SP_MediaSkipBackward);
    PNGButtonPlay = button(QStringLiteral("Воспроизвести"), QStyle::SP_MediaPlay);
    PNGButtonPause = button(QStringLiteral("Пауза"), QStyle::SP_MediaPause);
    PNGButtonStop = button(QStringLiteral("Остановить"), QStyle::SP_MediaStop);
    PNGButtonNext = button(QStringLiteral("Следующий"), QStyle::SP_MediaSkipForward);
    PNGButtonRepeat = button(QStringLiteral("Повтор"), QStyle::SP_BrowserReload);
    PNGButtonRepeat->setCheckable(true);
    PNGButtonSave = button(QStringLiteral("Сохранить в файл"), QStyle::SP_DialogSaveButton);
    PNGButtonSave->setEnabled(false);
    PNGButtonConfig = button(QStringLiteral("Выбрать устройство"), QStyle::SP_ComputerIcon);
    PNGButtonMute = button(QStringLiteral("Выключить звук"), QStyle::SP_MediaVolume);
    PNGButtonMute->setCheckable(true);

    connect(PNGButtonPrev, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonPrevClick);
    connect(PNGButtonPlay, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonPlayClick);
    connect(PNGButtonPause, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonPauseClick);
    connect(PNGButtonStop, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonStopClick);
    connect(PNGButtonNext, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonNextClick);
    connect(PNGButtonRepeat, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonRepeatClick);
    connect(PNGButtonMute, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonMuteClick);
    connect(PNGButtonConfig, &QToolButton::clicked, this, &TVoicePlayer::PNGButtonConfigClick);

    TrackBar1 = new QSlider(Qt::Horizontal, PanelTool);
    TrackBar1->setRange(0, 100);
    TrackBar1->setPageStep(5);
    // Set before valueChanged is connected, since TrackBar1Change would post to a thread that has
    // not been created yet.
    TrackBar1->setValue(Volume);
    TrackBar1->setFixedSize(110, kButtonSize);
    connect(TrackBar1, &QSlider::valueChanged, this, &TVoicePlayer::TrackBar1Change);

    PopupMenuDevices = new QMenu(this);
}

bool TVoicePlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PanelTool && event->type() == QEvent::Resize)
        PanelToolResize();
    // The event is passed on after the layout step, so the panel still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Lays the buttons out from the left and the volume controls from the right. The buttons start at
// x = 4 and step by 32, so the eighth sits at 228. In a panel 600 wide the slider starts at 600 -
// 4 - 110 = 486, and the mute button stands MuteGap to the left of that.
void TVoicePlayer::PanelToolResize()
{
    const int w = PanelTool->width();
    PaintBox2->setGeometry(4, 4, std::max(0, w - 8), 14);
    const int y = 4 + 14 + 6;
    int x = 4;
    for (QToolButton *b : {PNGButtonPrev, PNGButtonPlay, PNGButtonPause, PNGButtonStop, PNGButtonNext,
                           PNGButtonRepeat, PNGButtonSave, PNGButtonConfig}) {
        b->move(x, y);
        x += kButtonSize + 2;
    }
    TrackBar1->move(w - 4 - TrackBar1->width(), y);
    PNGButtonMute->move(TrackBar1->x() - MuteGap, y);
}

// Rows are added in the order of Notes and are not sorted here, so a row number doubles as an
// index into Notes. SelectedRow and PlayRecord depend on that. An empty list leaves nothing
// selected.
void TVoicePlayer::SetRecords(const QString &fileName, const std::vector<TAudioRecord> &records)
{
    VoiceFileName = fileName;
    Notes = records;
    ListViewRecords->clear();
    // The tree owns the item from its construction, and the clear() above deletes those of the
    // previous list.
    for (size_t i = 0; i < Notes.size(); ++i)
        new QTreeWidgetItem(ListViewRecords, VoiceRecList::RowTexts(Notes[i], int(i)));
    if (!Notes.empty()) {
        SelectRow(0);
        ListViewRecords->setFocus();
    }
}

// Without the ticks playback still works, but the status line stays at its initial text.
void TVoicePlayer::Start()
{
    TimerInfo->Start(100);
}

// Once the timer is stopped no tick follows, so the status line keeps what it last showed.
void TVoicePlayer::Stop()
{
    PNGButtonStopClick();
    TimerInfo->Stop();
}

// Gives -1 when nothing is selected, which the play handler checks before using the row.
int TVoicePlayer::SelectedRow() const
{
    const QList<QTreeWidgetItem *> sel = ListViewRecords->selectedItems();
    return sel.isEmpty() ? -1 : ListViewRecords->indexOfTopLevelItem(sel.front());
}

void TVoicePlayer::SelectRow(int row)
{
    QTreeWidgetItem *item = ListViewRecords->topLevelItem(row);
    // A row out of range yields no item, and the selection stays as it was.
    if (!item)
        return;
    ListViewRecords->setCurrentItem(item);
    item->setSelected(true);
    ListViewRecords->scrollToItem(item);
}

void TVoicePlayer::PostRequest(int32_t request, int32_t argument)
{
    Thread->PostRequest(request, argument);
}

void TVoicePlayer::PlayRecord(int i)
{
    // The second stop is posted only once the first has been taken, so the
    // thread has closed the output and no longer reads the stream.
    PostRequest(TAudioThread::RequestStop);
    PostRequest(TAudioThread::RequestStop);
    // On failure the earlier note is already stopped and no new one starts.
    if (LoadVoiceRecordData(VoiceFileName, Notes, PlaybackStream, CurrentNote, i) != 0)
        return;
    SelectRow(i);
    ListViewRecords->setFocus();
    const TAudioRecord &note = Notes[size_t(i)];
    // The format comes from the file: a note the sound layer cannot take is
    // refused here, before it sizes a buffer or reaches the device.
    if (!IsPlayableVoiceFormat(note.FormatTag(), note.Channels(), note.BitsPerSample(), note.SampleRate())) {
        AppMessageBox::ShowError(this, QString::fromUtf8(kBadVoiceFormatText));
        return;
    }
    // The thread gets its whole setup before play is posted. A muted player starts the note at
    // volume 0, while Volume keeps the slider's value for unmuting.
    Thread->DeviceNumber = DeviceNumber;
    Thread->SetNote(note, &PlaybackStream);
    Thread->Volume = Muted ? 0 : Volume;
    Thread->Repeat = Repeat;
    // The bar counts bytes of audio. The maximum is set before the position because the position
    // is clamped to it, and a note without audio gets 1 to keep the scale divisible.
    SetProgressMax(std::max<int64_t>(note.AudioSize, 1));
    SetProgressPosition(0);
    PostRequest(TAudioThread::RequestPlay);
}

// Also runs on a double click in the list. While playing, the current row is left alone and
// another row replaces it. While paused, the current row, or no selection, resumes where it was;
// another row starts from its beginning. In other states the selected row is played.
void TVoicePlayer::PNGButtonPlayClick()
{
    const int row = SelectedRow();
    switch (Thread->GetState()) {
    case TAudioThread::StatePlaying:
        if (row >= 0 && row != CurrentNote)
            PlayRecord(row);
        break;
    case TAudioThread::StatePaused:
        if (row >= 0 && row != CurrentNote)
            PlayRecord(row);
        else
            PostRequest(TAudioThread::RequestPlay);
        break;
    default:
        if (row >= 0)
            PlayRecord(row);
        break;
    }
}

void TVoicePlayer::PNGButtonPauseClick()
{
    PostRequest(TAudioThread::RequestPause);
}

void TVoicePlayer::PNGButtonStopClick()
{
    PostRequest(TAudioThread::RequestStop);
    // Reset at once rather than by a tick, because Stop() ends the timer right after calling this.
    SetProgressPosition(0);
}

// Steps from the note last loaded, not from the selected row, and does not wrap round: at note 0
// the click does nothing.
void TVoicePlayer::PNGButtonPrevClick()
{
    if (CurrentNote > 0)
        PlayRecord(CurrentNote - 1);
}

void TVoicePlayer::PNGButtonNextClick()
{
    // With three rows the last note is 2, and 2 < 2 fails, so there is no step past the end. A
    // negative CurrentNote is refused as well.
    if (CurrentNote >= 0 && CurrentNote < ListViewRecords->topLevelItemCount() - 1)
        PlayRecord(CurrentNote + 1);
}

// The request changes the note in hand; the Repeat field is kept so that PlayRecord can pass it on
// with the next one.
void TVoicePlayer::PNGButtonRepeatClick()
{
    Repeat = !Repeat;
    PNGButtonRepeat->setChecked(Repeat);
    PostRequest(Repeat ? TAudioThread::RequestRepeatOn : TAudioThread::RequestRepeatOff);
}

// Changes the flag and the widgets only; the caller posts the volume. setChecked does not emit
// clicked, so this does not lead back into PNGButtonMuteClick.
void TVoicePlayer::SetMuted(bool muted)
{
    Muted = muted;
    TrackBar1->setToolTip(VolumeHint(Muted, Volume));
    PNGButtonMute->setChecked(Muted);
    PNGButtonMute->setIcon(style()->standardIcon(Muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
}

void TVoicePlayer::PNGButtonMuteClick()
{
    SetMuted(!Muted);
    PostRequest(TAudioThread::RequestVolume, Muted ? 0 : Volume);
}

void TVoicePlayer::TrackBar1Change(int position)
{
    // Moving the slider ends the mute. SetMuted writes the hint with the old Volume, so it is
    // written again once the new one is known.
    if (Muted)
        SetMuted(false);
    Volume = std::clamp(position, 0, 100);
    TrackBar1->setToolTip(VolumeHint(false, Volume));
    PostRequest(TAudioThread::RequestVolume, Volume);
}

// The menu is rebuilt on each click, so it lists the outputs present at that moment. A choice only
// stores the number; PlayRecord gives it to the thread, so it takes effect with the next note
// started.
void TVoicePlayer::PNGButtonConfigClick()
{
    PopupMenuDevices->clear();
    const QStringList names = OutputNames ? OutputNames() : QStringList();
    for (int i = 0; i < names.size(); ++i) {
        QAction *a = PopupMenuDevices->addAction(names[i]);
        a->setCheckable(true);
        a->setChecked(i == DeviceNumber);
        // The index is captured by value because popup() returns at once and the choice is made
        // after this loop has ended.
        connect(a, &QAction::triggered, this, [this, i] { DeviceNumber = i; });
    }
    if (names.isEmpty())
        PopupMenuDevices->addAction(QStringLiteral("Нет устройств для воспроизведения"))->setEnabled(false);
    const QPoint centre = PNGButtonConfig->rect().center();
    PopupMenuDevices->popup(PNGButtonConfig->mapToGlobal(centre));
}

// Seeks only within a note that is playing or paused; otherwise the click is ignored.
void TVoicePlayer::PaintBox2MouseDown(Qt::MouseButton button, int x)
{
    const int32_t s = Thread->GetState();
    if (button != Qt::LeftButton || (s != TAudioThread::StatePlaying && s != TAudioThread::StatePaused) ||
        CurrentNote < 0 || size_t(CurrentNote) >= Notes.size())
        return;
    const TAudioRecord &note = Notes[size_t(CurrentNote)];
    const int64_t size = note.AudioSize;
    const int64_t width = std::max(PaintBox2->width(), 1);
    // Rounds to the nearest byte: 1003 bytes, a width of 200 and x = 50 give (100300 + 200) / 400
    // = 251.
    int64_t offset = (size * x * 2 + width) / (2 * width);
    offset = std::clamp<int64_t>(offset, 0, std::max<int64_t>(size - 1, 0));
    // The offset must fall on the start of a frame, or samples would be split and channels
    // swapped. With 16-bit mono a frame is 2 bytes, so 251 becomes 250. The lower limit of 1 keeps
    // the division valid.
    const int64_t frame = std::max<int64_t>(int64_t(note.Channels()) * (note.BitsPerSample() / 8), 1);
    Thread->Seek(offset / frame * frame);
}

void TVoicePlayer::SetProgressMax(int64_t value)
{
    value = std::max<int64_t>(value, 1);
    if (value == ProgressMax)
        return;
    ProgressMax = value;
    // A shorter note may leave the old position beyond the new end.
    ProgressPosition = std::min(ProgressPosition, ProgressMax);
    PaintBox2->update();
}

void TVoicePlayer::SetProgressPosition(int64_t value)
{
    value = std::clamp<int64_t>(value, 0, ProgressMax);
    // An unchanged value asks for no repaint.
    if (value == ProgressPosition)
        return;
    ProgressPosition = value;
    PaintBox2->update();
}

// Returns early when no note is loaded or when note, state and position are all as last shown. The
// note is compared too, since another note can be in the same state at the same position.
void TVoicePlayer::TimerInfoTimer()
{
    const int64_t p = Thread->GetPosition();
    const int32_t s = Thread->GetState();
    if (CurrentNote < 0 || size_t(CurrentNote) >= Notes.size() ||
        (CurrentNote == LastShownNote && s == LastShownState && p == LastShownPosition))
        return;
    LastShownNote = CurrentNote;
    LastShownState = s;
    LastShownPosition = p;
    SetProgressPosition(p);
    const QString word = s == TAudioThread::StatePlaying  ? QStringLiteral("Воспроизведение")
                         : s == TAudioThread::StatePaused ? QStringLiteral("Пауза")
                                                          : QStringLiteral("Остановлено");
    StatusText = QStringLiteral("Заметка ") + QString::number(CurrentNote + 1) + QStringLiteral(": ") + word;
    PNGButtonConfig->setEnabled(s != TAudioThread::StatePlaying && s != TAudioThread::StatePaused);
    const TAudioRecord &note = Notes[size_t(CurrentNote)];
    // Positions are bytes, so dividing by the byte rate gives whole seconds, with fractions
    // dropped. At 16000 bytes per second, 1200000 bytes are 75 seconds, shown as 01:15, and
    // position 152000 shows as 00:09.
    const int64_t b = std::max<int64_t>(note.BytesPerSecond(), 1);
    const int64_t total = note.AudioSize / b;
    const int64_t now = p / b;
    PositionText = TwoDigits(now / 60) + ':' + TwoDigits(now % 60) + QStringLiteral(" / ") + TwoDigits(total / 60) +
                   ':' + TwoDigits(total % 60);
    PaintBox1->update();
}

// Draws on whichever painter it is given, so the control and RenderStatusLine show the same
// picture. Both texts use one rectangle, aligned to opposite edges.
void TVoicePlayer::PaintStatusLine(QPainter &p, int w, int h) const
{
    p.fillRect(0, 0, w, h, Qt::black);
    p.setPen(Qt::white);
    p.drawText(QRect(4, 0, std::max(0, w - 8), h), Qt::AlignLeft | Qt::AlignVCenter, StatusText);
    p.drawText(QRect(4, 0, std::max(0, w - 8), h), Qt::AlignRight | Qt::AlignVCenter, PositionText);
}

void TVoicePlayer::PaintProgressBar(QPainter &p, int w, int h) const
{
    p.fillRect(0, 0, w, h, Qt::black);
    if (w > 2 && h > 2)
        p.fillRect(1, 1, w - 2, h - 2, Qt::white);
    // The one-pixel frame is left out of the scale. In a width of 202 the inner part is 200, so
    // position 335 of 1000 gives 67, made even as 66. At the end the width is not rounded, so an
    // odd inner width is filled completely.
    const int64_t inner = std::max(w - 2, 0);
    int64_t bar = inner * ProgressPosition / std::max<int64_t>(ProgressMax, 1);
    // An even width keeps the bar from flickering between neighbouring pixels.
    if (ProgressPosition != ProgressMax)
        bar &= ~int64_t(1);
    if (bar > 0 && h > 2)
        p.fillRect(1, 1, int(bar), h - 2, QColor(48, 144, 244));
}

void TVoicePlayer::PaintBox1Paint()
{
    PaintStatusLine(*PaintBox1->Canvas(), PaintBox1->width(), PaintBox1->height());
}

void TVoicePlayer::PaintBox2Paint()
{
    PaintProgressBar(*PaintBox2->Canvas(), PaintBox2->width(), PaintBox2->height());
}

QImage TVoicePlayer::RenderStatusLine()
{
    // A size of at least 1 is needed because a QImage with a zero side is null and cannot be
    // painted on.
    QImage img(std::max(PaintBox1->width(), 1), std::max(PaintBox1->height(), 1), QImage::Format_RGB32);
    QPainter p(&img);
    // A painter on an image does not take the control's font by itself.
    p.setFont(PaintBox1->font());
    PaintStatusLine(p, img.width(), img.height());
    return img;
}

QImage TVoicePlayer::RenderProgressBar()
{
    QImage img(std::max(PaintBox2->width(), 1), std::max(PaintBox2->height(), 1), QImage::Format_RGB32);
    QPainter p(&img);
    PaintProgressBar(p, img.width(), img.height());
    return img;
}
