#include "MainUnit.h"

#include "AppIconsUnit.h"

#include "Common/AppMessageBox.h"
#include "CommandLineUnit.h"
#include "Common/CommonUnit.h"
#include "ShellSettingsUnit.h"
#include "bpview/PressureViewFormUnit.h"
#include "cardview/CardViewUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/QuitState.h"
#include "platform/BlockedCloseRequests.h"
#include "platform/PageSwitchKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPushButton>
#include <QWindow>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TVornDesk_MainForm *TheMainForm = nullptr;

const QString kStatusText = QLatin1Char(' ') + QString::fromLatin1(kProgramNameVersion);
constexpr int kToolBarHeight = 32;
constexpr int kToolButtonSize = 28;
constexpr int kStatusPanel0Width = 150;

// Coloured pictures hardly change when greyed out by the style; a disabled
// button gets a faded grey picture of its own, so that the card commands
// plainly look off while no card window is active.
QIcon ToolButtonIcon(const QIcon &source, const QSize &size)
{
    QIcon icon;
    const QPixmap normal = source.pixmap(size);
    icon.addPixmap(normal, QIcon::Normal);
    QImage grey = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = 160 + qGray(line[x]) * 80 / 255;
            line[x] = qRgba(g, g, g, qAlpha(line[x]) * 2 / 5);
        }
    }
    icon.addPixmap(QPixmap::fromImage(grey), QIcon::Disabled);
    return icon;
}

QToolButton *MakeToolButton(QWidget *parent, int x, AppIcons::TToolPicture picture)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setGeometry(x, (kToolBarHeight - kToolButtonSize) / 2, kToolButtonSize, kToolButtonSize);
    b->setIconSize(QSize(20, 20));
    b->setIcon(ToolButtonIcon(AppIcons::ToolPicture(picture, 20), b->iconSize()));
    return b;
}

QFrame *MakeBevel(QWidget *parent, int x)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(x, 2, 2, kToolBarHeight - 4);
    return f;
}

} // namespace

TVornDesk_MainForm *VornDeskMainForm() { return TheMainForm; }

TVornDesk_MainForm::TVornDesk_MainForm(QWidget *owner) : QMainWindow(owner)
{
    TheMainForm = this;
    SetMainFormServices(this);
    CommandLine = QCoreApplication::arguments();
    StartOwnProgram = [](const QString &path) {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), {path});
    };
    FormCreate();
}

TVornDesk_MainForm::~TVornDesk_MainForm()
{
    FormDestroy();
    // The children go first, while this window is still whole: their own
    // destroy handlers may still call back (and find nothing pending).
    for (TMdiChildForm *form : ChildForms())
        delete form;
    if (TheMainForm == this)
        TheMainForm = nullptr;
    if (MainFormServices() == this)
        SetMainFormServices(nullptr);
}

void TVornDesk_MainForm::FormCreate()
{
    // The tool bar panel sits above the MDI area, under the menu.
    auto *client = new QWidget(this);
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    MdiArea = new QMdiArea(client);
    MdiArea->viewport()->installEventFilter(this);
    // The MDI area takes Ctrl+Tab for its windows from the whole program;
    // on a card window's page control it turns the pages.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        TPageSwitchKeysFilter::Install(*app);
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this] { ApplicationEvents1Idle(); });

    BuildMenu();
    BuildToolBar();
    clientLayout->addWidget(PanelToolBar);
    clientLayout->addWidget(MdiArea, 1);
    setCentralWidget(client);

    StatusPanel0 = new QLabel(this);
    StatusPanel1 = new QLabel(this);
    StatusPanel0->setTextFormat(Qt::PlainText);
    StatusPanel1->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(StatusPanel0);
    statusBar()->addWidget(StatusPanel1, 1);

    OnStartTimer = new QTimer(this);
    OnStartTimer->setInterval(100);
    OnStartTimer->setSingleShot(true);
    connect(OnStartTimer, &QTimer::timeout, this, &TVornDesk_MainForm::OnStartTimerTimer);
    DeferredTimer = new QTimer(this);
    DeferredTimer->setInterval(200);
    DeferredTimer->setSingleShot(true);
    connect(DeferredTimer, &QTimer::timeout, this, &TVornDesk_MainForm::RunPendingOpenings);
    // The window manager's close while a dialog is up never reaches
    // closeEvent: it is remembered here and asked once the dialog is over.
    // One that comes while the close asks its questions (the exit question,
    // a card's save question, the save it holds) is that same close.
    BlockedCloseRequests::Watch(this, [this] {
        if (Closed || Closing)
            return;
        CloseWaiting = true;
        DeferredTimer->start();
    });

    SetCaptionsAndHints();
    NMainMenuRegistratorForEcgMonitors->setVisible(true);
    NRegistratorForEcgMonitors->setVisible(true);
    MainMenuMailSetup->setVisible(true);
    MainMenuOpenFullEcg->setVisible(true);
    MainMenuOpenRam->setVisible(true);
    MainMenuOpenRam->setEnabled(true);

    // The card windows show the program's icon too.
    QApplication::setWindowIcon(AppIcons::ProgramIcon());
    setWindowIcon(QApplication::windowIcon());
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    QApplication::setApplicationDisplayName(QString());
    StatusPanel0->setText(kStatusText);

    setMinimumSize(640, 480);
    resize(798, 548);
    UpdateToolButtons(false);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TVornDesk_MainForm::BuildMenu()
{
    MainMenuOptions = menuBar()->addMenu(QString());
    MainMenuReg = MainMenuOptions->addMenu(QString());
    NMainMenuRegistratorForEcgMonitors = MainMenuReg->addAction(QString(), this, &TVornDesk_MainForm::NRegistratorForEcgMonitorsClick);
    NMainMenuNRegistratorForAdMonitors = MainMenuReg->addAction(QString(), this, &TVornDesk_MainForm::NRegistratorForAdMonitorsClick);
    MainMenuOptions->addSeparator();
    MainMenuConfig = MainMenuOptions->addAction(QString(), this, &TVornDesk_MainForm::MainMenuConfigClick);
    MainMenuConfig->setShortcut(QKeySequence(Qt::Key_F10));
    MainMenuMailSetup = MainMenuOptions->addAction(QString(), this, &TVornDesk_MainForm::MainMenuMailSetupClick);
    MainMenuOptions->addSeparator();
    MainMenuExit = MainMenuOptions->addAction(QString(), this, &TVornDesk_MainForm::MenuExitClick);

    MainMenuCards = menuBar()->addMenu(QString());
    connect(MainMenuCards, &QMenu::aboutToShow, this, &TVornDesk_MainForm::MainMenuCardsClick);
    MainMenuOpenCard = MainMenuCards->addAction(QString(), this, &TVornDesk_MainForm::MainMenuOpenCardClick);
    MainMenuOpenCard->setShortcut(QKeySequence(Qt::Key_F3));
    MainMenuOpenFullEcg = MainMenuCards->addAction(QString(), this, &TVornDesk_MainForm::MainMenuOpenFullEcgClick);
    MainMenuOpenFullEcg->setEnabled(false);
    MainMenuPrintReport = MainMenuCards->addAction(QString(), this, &TVornDesk_MainForm::MainToolButtonPrintClick);
    MainMenuPrintReport->setShortcut(QKeySequence(Qt::Key_F9));
    MainMenuPrintReport->setEnabled(false);
    MainMenuCards->addSeparator();
    MainMenuOpenRam = MainMenuCards->addAction(QString(), this, &TVornDesk_MainForm::MainMenuOpenRamClick);
    MainMenuOpenRam->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));

    MainMenuWindow = menuBar()->addMenu(QString());
    MainMenuCascadeWindow = MainMenuWindow->addAction(QString(), this, &TVornDesk_MainForm::MainMenuCascadeWindowClick);
    MainMenuTileWindow = MainMenuWindow->addAction(QString(), MdiArea, &QMdiArea::tileSubWindows);
    MainMenuPrevWindow = MainMenuWindow->addAction(QString(), MdiArea, &QMdiArea::activatePreviousSubWindow);
    MainMenuNextWindow = MainMenuWindow->addAction(QString(), MdiArea, &QMdiArea::activateNextSubWindow);

    MainMenuHelp = menuBar()->addMenu(QString());
    MainMenuOpenHelp = MainMenuHelp->addAction(QString(), this, &TVornDesk_MainForm::MainToolButtonHelpClick);
    MainMenuOpenHelp->setShortcut(QKeySequence(Qt::Key_F1));
    MainMenuWebSite = MainMenuHelp->addAction(QString(), this, &TVornDesk_MainForm::MainMenuWebSiteClick);
    MainMenuAbout = MainMenuHelp->addAction(QString(), this, &TVornDesk_MainForm::MainMenuAboutClick);

    PopupMenuRegistrator = new QMenu(this);
    NRegistratorForEcgMonitors = PopupMenuRegistrator->addAction(QString(), this, &TVornDesk_MainForm::NRegistratorForEcgMonitorsClick);
    NRegistratorForAdMonitors = PopupMenuRegistrator->addAction(QString(), this, &TVornDesk_MainForm::NRegistratorForAdMonitorsClick);
}

void TVornDesk_MainForm::BuildToolBar()
{
    PanelToolBar = new QWidget(this);
    PanelToolBar->setFixedHeight(kToolBarHeight);
    PanelToolBar->installEventFilter(this);

    MainToolButtonReg = MakeToolButton(PanelToolBar, 8, AppIcons::tpRecorder);
    Bevel1 = MakeBevel(PanelToolBar, 42);
    MainToolButtonOpen = MakeToolButton(PanelToolBar, 50, AppIcons::tpOpenCard);
    MainToolButtonHelp = MakeToolButton(PanelToolBar, 80, AppIcons::tpHelp);
    MainToolButtonExit = MakeToolButton(PanelToolBar, 110, AppIcons::tpExit);
    Bevel2 = MakeBevel(PanelToolBar, 144);
    MainToolButtonReport = MakeToolButton(PanelToolBar, 152, AppIcons::tpReport);
    MainToolButtonPrint = MakeToolButton(PanelToolBar, 182, AppIcons::tpPrint);
    MainToolButtonSendMail = MakeToolButton(PanelToolBar, 212, AppIcons::tpSendMail);
    MainToolButtonAlign = MakeToolButton(PanelToolBar, 242, AppIcons::tpAlign);
    Bevel3 = MakeBevel(PanelToolBar, 276);
    MainToolButtonChangeParams = MakeToolButton(PanelToolBar, 284, AppIcons::tpAnalysisParams);
    MainToolButtonVerify = MakeToolButton(PanelToolBar, 314, AppIcons::tpControlMeasure);
    MainToolButtonWebSite = MakeToolButton(PanelToolBar, 452, AppIcons::tpWebSite);

    connect(MainToolButtonReg, &QToolButton::clicked, this, &TVornDesk_MainForm::MainToolButtonRegClick);
    connect(MainToolButtonOpen, &QToolButton::clicked, this, &TVornDesk_MainForm::MainMenuOpenCardClick);
    connect(MainToolButtonHelp, &QToolButton::clicked, this, &TVornDesk_MainForm::MainToolButtonHelpClick);
    connect(MainToolButtonExit, &QToolButton::clicked, this, &TVornDesk_MainForm::MenuExitClick);
    connect(MainToolButtonReport, &QToolButton::clicked, this, &TVornDesk_MainForm::MainToolButtonReportClick);
    connect(MainToolButtonPrint, &QToolButton::clicked, this, &TVornDesk_MainForm::MainToolButtonPrintClick);
    connect(MainToolButtonSendMail, &QToolButton::clicked, this, &TVornDesk_MainForm::MainToolButtonSendMailClick);
    connect(MainToolButtonAlign, &QToolButton::clicked, this, [this] { RestoreWindowClick(MainToolButtonAlign); });
    connect(MainToolButtonChangeParams, &QToolButton::clicked, this, &TVornDesk_MainForm::MainToolButtonChangeParamsClick);
    connect(MainToolButtonVerify, &QToolButton::clicked, this, &TVornDesk_MainForm::MainToolButtonVerifyClick);
    connect(MainToolButtonWebSite, &QToolButton::clicked, this, &TVornDesk_MainForm::MainMenuWebSiteClick);
}

void TVornDesk_MainForm::SetCaptionsAndHints()
{
    MainMenuOptions->setTitle(QStringLiteral("Параметры"));
    MainMenuReg->setTitle(QStringLiteral("Регистратор"));
    NMainMenuRegistratorForEcgMonitors->setText(QStringLiteral("Регистраторы ЭКГ"));
    NMainMenuNRegistratorForAdMonitors->setText(QStringLiteral("Регистраторы АД"));
    NRegistratorForEcgMonitors->setText(QStringLiteral("Регистраторы ЭКГ"));
    NRegistratorForAdMonitors->setText(QStringLiteral("Регистраторы АД"));
    MainMenuConfig->setText(QStringLiteral("Конфигурация"));
    MainMenuMailSetup->setText(QStringLiteral("Настройка почты"));
    MainMenuExit->setText(QStringLiteral("Выход"));
    MainMenuCards->setTitle(QStringLiteral("Карты"));
    MainMenuOpenCard->setText(QStringLiteral("Открыть"));
    MainMenuOpenFullEcg->setText(QStringLiteral("Полная ЭКГ"));
    MainMenuPrintReport->setText(QStringLiteral("Печать"));
    MainMenuOpenRam->setText(QStringLiteral("Открыть RAM"));
    MainMenuWindow->setTitle(QStringLiteral("Окна"));
    MainMenuCascadeWindow->setText(QStringLiteral("Каскадом"));
    MainMenuTileWindow->setText(QStringLiteral("Черепицей"));
    MainMenuPrevWindow->setText(QStringLiteral("Предыдущее"));
    MainMenuNextWindow->setText(QStringLiteral("Следующее"));
    MainMenuHelp->setTitle(QStringLiteral("Помощь"));
    MainMenuOpenHelp->setText(QStringLiteral("Справка"));
    MainMenuWebSite->setText(QStringLiteral("Веб-сайт"));
    MainMenuAbout->setText(QStringLiteral("О программе"));

    MainToolButtonReg->setToolTip(QStringLiteral("Открыть окно регистратора"));
    MainToolButtonOpen->setToolTip(QStringLiteral("Выбор карты пациента"));
    MainToolButtonHelp->setToolTip(QStringLiteral("Вызов справки"));
    MainToolButtonExit->setToolTip(QStringLiteral("Завершение работы программы"));
    MainToolButtonReport->setToolTip(QStringLiteral("Открыть окно заключения"));
    MainToolButtonPrint->setToolTip(QStringLiteral("Печать отчета"));
    MainToolButtonSendMail->setToolTip(QStringLiteral("Переслать карту для анализа"));
    MainToolButtonAlign->setToolTip(QStringLiteral("Выравнивание окон"));
    MainToolButtonChangeParams->setToolTip(QStringLiteral("Параметры анализа карты АД"));
    MainToolButtonVerify->setToolTip(QStringLiteral("Контрольные измерения"));
    MainToolButtonWebSite->setToolTip(QStringLiteral("Перейти на веб-сайт Орланта"));
}

void TVornDesk_MainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // See eventFilter: a close that reaches the window while its close asks.
    if (QWindow *handle = windowHandle())
        handle->installEventFilter(this);
    if (!ShownOnce) {
        ShownOnce = true;
        FormShow();
    }
}

void TVornDesk_MainForm::FormShow()
{
    if (!ShellSettings::IsValid()) {
        SettingsUsable = false;
        CloseQueryAttached = false;
        AppMessageBox::ShowError(this, QStringLiteral("Недостаточно памяти для загрузки программы"));
        CloseLater();
        return;
    }
    ShellSettings::Load(this);
    ShellSettings::ApplyHints();
    OnStartTimer->start();
}

void TVornDesk_MainForm::OnStartTimerTimer()
{
    OnStartTimer->stop();
    const TCommandLineRequest request = ParseCommandLine(CommandLine);
    if (request.Kind != TCommandLineRequest::None)
        QueueOpening({request, false});
}

void TVornDesk_MainForm::closeEvent(QCloseEvent *event)
{
    // The close frees every child: not while one of them (or an opening)
    // still runs a loop of its own, nor while a send holds the mail dialog
    // and the window that opened it. It comes again once that has ended.
    if (MustWait()) {
        event->ignore();
        // One that comes while the close asks its questions is that close's.
        if (!Closing) {
            CloseWaiting = true;
            DeferredTimer->start();
        }
        return;
    }
    {
        const QScopedValueRollback<bool> closing(Closing, true);
        if (CloseQueryAttached && !FormCloseQuery()) {
            event->ignore();
            return;
        }
    }
    event->accept();
    Closed = true;
    Q_EMIT MainWindowClosed();
    HandPendingToNewStarts();
}

bool TVornDesk_MainForm::FormCloseQuery()
{
    if (!QuitState::WithoutQuestions()
        && AppMessageBox::Show(this, QStringLiteral("Вы действительно хотите выйти из программы?"),
                               QStringLiteral("Подтверждение"), AppMessageBox::IconQuestion,
                               AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return false;
    const QList<TMdiChildForm *> children = ChildForms();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        TCloseAction action = caNone;
        children.at(i)->FormClose(this, action);
        if (action != caFree)
            return false;
        FreeChild(children.at(i));
    }
    return true;
}

void TVornDesk_MainForm::EndWithoutQuestions()
{
    QuitState::BeginWithoutQuestions();
    if (Closed || Destroyed)
        return;
    if (!EndTimer) {
        EndTimer = new QTimer(this);
        EndTimer->setInterval(20);
        connect(EndTimer, &QTimer::timeout, this, &TVornDesk_MainForm::EndStep);
    }
    EndTimer->start();
}

void TVornDesk_MainForm::EndStep()
{
    if (Closed || Destroyed) {
        EndTimer->stop();
        return;
    }
    // One loop at a time, the innermost first: a menu, then work behind a
    // progress window (stopped where it still can be; the window goes once
    // its work has ended), then a wait with a stop of its own (a send's or a
    // read-out's "Отмена"), then a dialog or a box, as Escape ends it.
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    bool working = false, pressed = false;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *progress = qobject_cast<TMessageForm *>(window);
        // One kept only to be read has nothing under way.
        if (!progress || !progress->isVisible() || progress->Lingers())
            continue;
        working = true;
        QPushButton *abort = progress->AbortButton();
        if (abort && abort->isVisible() && abort->isEnabled()) {
            abort->click();
            pressed = true;
        }
    }
    if (pressed || QuitState::StopWaits() || working)
        return;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (MustWait())
        return;
    // The program ends with this window, whatever else is still shown.
    if (close())
        QCoreApplication::quit();
}

bool TVornDesk_MainForm::CommitCardChanges(const std::function<bool()> &mayAsk)
{
    QList<TMdiChildForm *> changed;
    for (TMdiChildForm *form : ChildForms()) {
        const auto *ecg = qobject_cast<TCardView *>(form);
        const auto *pres = qobject_cast<TPressureViewForm *>(form);
        // A card open only to look at has nothing to save.
        if ((ecg && ecg->IsModified() && !ecg->IsReadOnly()) || (pres && pres->IsCardModified()))
            changed << form;
    }
    // Already ending at the system's word, or nobody may be asked: the
    // logout goes on.
    if (changed.isEmpty() || Closed || QuitState::WithoutQuestions() || (mayAsk && !mayAsk()))
        return true;
    if (MustWait())
        return false;
    const QScopedValueRollback<bool> committing(Committing, true);
    for (qsizetype i = changed.size() - 1; i >= 0; --i) {
        const QPointer<TMdiChildForm> form = changed.at(i);
        if (!form)
            continue;
        form->BringToFrontMaximized();
        const int answer = form->AskSaveCardChanges();
        if (answer == AppMessageBox::mrNo)
            continue;
        if (answer != AppMessageBox::mrYes || !form || !SaveCardWindowForMail(form))
            return false;
    }
    return true;
}

void TVornDesk_MainForm::FormDestroy()
{
    if (Destroyed)
        return;
    Destroyed = true;
    if (SettingsUsable)
        ShellSettings::Save(this);
    if (Launch.SetResultCanceled())
        WriteLaunchFile();
}

void TVornDesk_MainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TVornDesk_MainForm::FormResize()
{
    const int w = width();
    StatusPanel0->setFixedWidth(std::min(w, kStatusPanel0Width));
    StatusPanel1->setFixedWidth(std::max(w - kStatusPanel0Width, 0));
}

void TVornDesk_MainForm::PanelToolBarResize()
{
    const int right = MainToolButtonAlign->x() + MainToolButtonAlign->width() + 2;
    const int x = std::max(right, PanelToolBar->width() - MainToolButtonWebSite->width() - 2);
    MainToolButtonWebSite->move(x, MainToolButtonWebSite->y());
}

bool TVornDesk_MainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Qt takes a close that reaches a window whose close is under way as
    // agreed, destroys the window and ends the program under the questions
    // still open. While the close asks, another is the same quit.
    if (event->type() == QEvent::Close && Closing && watched == windowHandle()) {
        event->ignore();
        return true;
    }
    if (watched == PanelToolBar && event->type() == QEvent::Resize)
        PanelToolBarResize();
    if (MdiArea && watched == MdiArea->viewport() && event->type() == QEvent::MouseButtonDblClick)
        MainMenuOpenCardClick();
    return QMainWindow::eventFilter(watched, event);
}

QList<TMdiChildForm *> TVornDesk_MainForm::ChildForms() const
{
    QList<TMdiChildForm *> forms;
    for (QMdiSubWindow *frame : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto *form = qobject_cast<TMdiChildForm *>(frame->widget()))
            forms << form;
    return forms;
}

TMdiChildForm *TVornDesk_MainForm::ActiveChildForm() const
{
    QMdiSubWindow *frame = MdiArea->activeSubWindow();
    return frame ? qobject_cast<TMdiChildForm *>(frame->widget()) : nullptr;
}

QMdiSubWindow *TVornDesk_MainForm::AddMdiChild(QWidget *form)
{
    QMdiSubWindow *frame = MdiArea->addSubWindow(form);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &QWidget::windowTitleChanged, frame, &QWidget::setWindowTitle);
    // A card saved beside a file that replaced it lives in its new file from
    // then on: the status text names that one, as the caption does.
    connect(form, &QWidget::windowTitleChanged, this, [this, form] {
        if (LastActiveChildKnown && LastActiveChild.data() == form)
            StatusPanel1->setText(CardWindowStatusText(form, Launch.HostResultPending()));
    });
    return frame;
}

void TVornDesk_MainForm::FreeChild(TMdiChildForm *form)
{
    const bool wasActive = LastActiveChild == form;
    delete form;
    // The window the status text and the card commands describe is gone:
    // describe whatever is active now, even when that is no window at all.
    if (wasActive) {
        LastActiveChildKnown = false;
        ApplicationEvents1Idle();
    }
}

void TVornDesk_MainForm::ApplicationEvents1Idle()
{
    TMdiChildForm *active = ActiveChildForm();
    if (LastActiveChildKnown && active == LastActiveChild.data())
        return;
    LastActiveChildKnown = true;
    LastActiveChild = active;
    const bool cardWindow = IsCardWindow(active);
    StatusPanel1->setText(CardWindowStatusText(active, Launch.HostResultPending()));
    UpdateToolButtons(cardWindow);
}

void TVornDesk_MainForm::UpdateToolButtons(bool enabled)
{
    MainToolButtonReport->setEnabled(enabled);
    MainToolButtonPrint->setEnabled(enabled);
    MainToolButtonSendMail->setEnabled(enabled);
    MainToolButtonAlign->setEnabled(enabled);
    MainMenuPrintReport->setEnabled(enabled);
    const bool pres = IsPresCardWindow(ActiveChildForm());
    MainToolButtonChangeParams->setEnabled(pres);
    MainToolButtonVerify->setEnabled(pres);
}

void TVornDesk_MainForm::RestoreApplication()
{
    // Minimise-and-restore is what lifts a window over another program's;
    // here the window manager is simply asked to raise and activate it.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
}

void TVornDesk_MainForm::PostMainMessage(TMainMessage message, QObject *sender)
{
    // Handled from the event loop, after the sender's own handler returned;
    // a window that is gone by then is simply not found.
    QPointer<QObject> guard(sender);
    QMetaObject::invokeMethod(
        this, [this, message, guard] { Dispatch(message, guard.data()); }, Qt::QueuedConnection);
}

void TVornDesk_MainForm::Dispatch(TMainMessage message, QObject *sender)
{
    switch (message) {
    case TMainMessage::RawOpened: break;
    case TMainMessage::RawReadError: WMRawReadError(sender); break;
    case TMainMessage::CardCreated: WMCardCreated(); break;
    case TMainMessage::CardSaved: WMCardSaved(); break;
    case TMainMessage::RegistrationCanceled: WMRegistrationCanceled(); break;
    case TMainMessage::LaunchCanceled: WMLaunchCanceled(); break;
    }
}

void TVornDesk_MainForm::CloseLater()
{
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
