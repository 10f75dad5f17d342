/*
 * Builds a tabbed settings dialog and moves values between its controls and two TConfigFile
 * objects: Config, the caller's, and WorkConfig, the dialog's working copy. The constructor builds
 * the tabs, then FormCreate copies the page fields into WorkConfig and LoadPage shows them page by
 * page. Box and spin handlers and the colour and font pickers write to WorkConfig while the dialog
 * is open, and ApplyEnableRules greys whatever depends on an unticked box. On OK, ReadControls
 * gathers the controls once more and CopyPageFields carries the result to Config; on Cancel,
 * Config stays as it was. Pages are numbered 1 to 5 in tab order, and loading and resetting both
 * rely on that numbering.
 */
#include "ConfigEditFormUnit.h"

#include "ConfigPresPage.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/Cp1251Validator.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/PickerDialogUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What the dialog edits: the fields of the five pages and nothing else, so
// the card folders, mail settings and lists never pass through it.
void CopyPageFields(const TConfigFile &from, TConfigFile &to)
{
    // Runs in both directions: Config to WorkConfig when the dialog opens, and back on OK. A new
    // setting on a page needs a line here; without it the page shows WorkConfig's initial value
    // instead of the stored one, and the user's change is lost on OK. Assigning the whole object
    // instead would, on OK, overwrite the fields outside the pages with WorkConfig's initial ones.
    to.HealthOfficeName = from.HealthOfficeName;
    to.ShortHealthOfficeName = from.ShortHealthOfficeName;
    to.AppDocReportFont = from.AppDocReportFont;
    to.ShowPagePhysLimit = from.ShowPagePhysLimit;
    to.PagePhysLimitColor = from.PagePhysLimitColor;
    to.ShowPageUserLimit = from.ShowPageUserLimit;
    to.PageUserLimitColor = from.PageUserLimitColor;
    to.SearchComDevices = from.SearchComDevices;
    to.SearchUsbDevices = from.SearchUsbDevices;
    to.SearchBthDevices = from.SearchBthDevices;
    to.UsbSearchTime = from.UsbSearchTime;
    to.BthSearchTime = from.BthSearchTime;
    to.BthRegisterDevices = from.BthRegisterDevices;
    to.BthIdentifyDevices = from.BthIdentifyDevices;
    // The 56 norm records go whole: values the page does not show survive.
    for (int g = 0; g < 4; ++g)
        to.PresNorms[g] = from.PresNorms[g];
    to.Pres_Adaptation_Time = from.Pres_Adaptation_Time;
    to.Pres_Sred_Calc_Method = from.Pres_Sred_Calc_Method;
    to.Pres_Cosinor_Mode = from.Pres_Cosinor_Mode;
    to.Pres_White_Dres_Time1 = from.Pres_White_Dres_Time1;
    to.Pres_White_Dres_Time2 = from.Pres_White_Dres_Time2;
    to.Pres_Morning_Int1_Begin = from.Pres_Morning_Int1_Begin;
    to.Pres_Morning_Int1_End = from.Pres_Morning_Int1_End;
    to.Pres_Morning_Int2_Begin = from.Pres_Morning_Int2_Begin;
    to.Pres_Morning_Int2_End = from.Pres_Morning_Int2_End;
    to.ShowAppHints = from.ShowAppHints;
    to.ShowGraphHints = from.ShowGraphHints;
    to.HintsColor = from.HintsColor;
    to.HintsFont = from.HintsFont;
    to.UseRRnFile = from.UseRRnFile;
}

// A flat button whose face is the bold text "ABC", used to open a font picker. It has the same 46
// by 26 size as a colour swatch, so the two line up when stacked in one group box.
QToolButton *AbcButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("ABC"));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setFixedSize(46, 26);
    button->setAutoRaise(true);
    return button;
}

// A flat button that has no picture until DrawColorGlyph gives it one. The fixed size must be set
// here, because the glyph is computed from button->size(), and that happens in the constructor,
// before any layout has run. setFixedSize resizes the widget at once, so the size is already right
// by then.
QToolButton *SwatchButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(46, 26);
    button->setAutoRaise(true);
    return button;
}

// The object name matches the member that holds the box in this dialog, so findChild and style
// sheets can reach it by that name.
QCheckBox *Check(QWidget *parent, const QString &name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

QLabel *Label(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Puts the widgets side by side, with the trailing stretch keeping them at the left edge. The
// layout has no parent of its own: the caller must hand it to addLayout, which takes ownership.
// The widgets keep the parent they were created with.
QHBoxLayout *Row(QWidget *a, QWidget *b, QWidget *c = nullptr)
{
    auto *row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(b);
    if (c)
        row->addWidget(c);
    row->addStretch(1);
    return row;
}

} // namespace

// Keeps a reference to `config`, not a copy, so the object must outlive the dialog. The order
// matters: all five pages must exist before FormCreate, since loading even one page ends in
// ApplyEnableRules, which reads boxes on pages 2, 3 and 5.
TConfigEditForm::TConfigEditForm(QWidget *owner, TConfigFile &config) : QDialog(owner), Config(config)
{
    setObjectName(QStringLiteral("ConfigEditForm"));
    setWindowTitle(QStringLiteral("Конфигурация"));
    setFixedSize(790, 448);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    PageControlConfig = new TColorPageControl(this);
    PageControlConfig->setObjectName(QStringLiteral("PageControlConfig"));
    PageControlConfig->SetActiveTabDownColor(VclColor::ToQColor(VclColor::clBtnFace));
    PageControlConfig->SetInactiveTabDownColor(VclColor::ToQColor(VclColor::clBtnFace));
    // The order of the tabs is the page numbering: index 0 is page 1, index 4 is page 5.
    // ButtonDefaultClick turns the current index into the number that SetDefaults and LoadPage
    // take, so a tab inserted or moved here would reset the wrong page unless those numbers
    // follow.
    PageControlConfig->addTab(BuildPage1(), QStringLiteral("Общие"));
    PageControlConfig->addTab(BuildPage2(), QStringLiteral("Печать"));
    PageControlConfig->addTab(BuildPage3(), QStringLiteral("Аппаратура"));
    // The only page that is a class of its own. It loads and stores its fields itself, through
    // LoadPage and StorePage, so this dialog connects no handlers to its controls.
    TabSheetPage4 = new TConfigPresPage;
    PageControlConfig->addTab(TabSheetPage4, QStringLiteral("Давление"));
    PageControlConfig->addTab(BuildPage5(), QStringLiteral("Прочее"));
    layout->addWidget(PageControlConfig, 1);

    auto *panel = new QHBoxLayout;
    ButtonDefault = new QPushButton(QStringLiteral("Страница по умолчанию"), this);
    ButtonOk = new QPushButton(QStringLiteral("Ok"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Enter in an edit field then presses OK.
    ButtonOk->setDefault(true);
    for (QPushButton *b : {ButtonOk, ButtonCancel})
        b->setMinimumWidth(90);
    panel->addWidget(ButtonDefault);
    panel->addStretch(1);
    panel->addWidget(ButtonOk);
    panel->addWidget(ButtonCancel);
    layout->addLayout(panel);

    // Esc and the window's close button do not come through these connections: they call reject(),
    // which is overridden to run ButtonCancelClick, so both end with the same result code as the
    // Cancel button.
    connect(ButtonOk, &QPushButton::clicked, this, &TConfigEditForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TConfigEditForm::ButtonCancelClick);
    connect(ButtonDefault, &QPushButton::clicked, this, &TConfigEditForm::ButtonDefaultClick);
    CenterOnScreen(this);
    FormCreate();
}

// Nothing to free by hand: the widgets are deleted by their Qt parents, and Config belongs to the
// caller.
TConfigEditForm::~TConfigEditForm() = default;

// The two titles have no change handler, so what is typed reaches WorkConfig only when
// ReadControls runs on OK.
QWidget *TConfigEditForm::BuildPage1()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPage1"));
    auto *layout = new QVBoxLayout(page);
    EditTitle = new QLineEdit(page);
    EditTitle->setObjectName(QStringLiteral("EditTitle"));
    EditShortTitle = new QLineEdit(page);
    EditShortTitle->setObjectName(QStringLiteral("EditShortTitle"));
    // Lines of the settings file, in code page 1251.
    GuardTypedText(EditTitle, TypedText::TStore::Cp1251);
    GuardTypedText(EditShortTitle, TypedText::TStore::Cp1251);
    layout->addWidget(new QLabel(QStringLiteral("Полное название учреждения"), page));
    layout->addWidget(EditTitle);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Краткое название учреждения"), page));
    layout->addWidget(EditShortTitle);
    layout->addStretch(1);
    return page;
}

// Both info labels and swatches are built empty here; LoadPage(2) fills in the font description
// and draws the colours. The colour and font buttons have no state that could be read back later,
// so their click handlers are what puts a choice into WorkConfig.
QWidget *TConfigEditForm::BuildPage2()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPage2"));
    auto *layout = new QVBoxLayout(page);

    auto *fontBox = new QGroupBox(QStringLiteral(" Шрифт для заключения врача "), page);
    auto *fontLayout = new QVBoxLayout(fontBox);
    SpeedButtonDocReportFont = AbcButton(fontBox, QStringLiteral("SpeedButtonDocReportFont"));
    LabelDocReportFont = Label(fontBox, QStringLiteral("LabelDocReportFont"), QStringLiteral("Выбрать шрифт"));
    LabelDocReportFontInfo = Label(fontBox, QStringLiteral("LabelDocReportFontInfo"), QString());
    fontLayout->addLayout(Row(SpeedButtonDocReportFont, LabelDocReportFont));
    fontLayout->addWidget(LabelDocReportFontInfo);
    layout->addWidget(fontBox);

    auto *limitBox = new QGroupBox(QStringLiteral(" Просмотр границ печати "), page);
    auto *limitLayout = new QVBoxLayout(limitBox);
    CheckBoxShowPagePhysLimit = Check(limitBox, QStringLiteral("CheckBoxShowPagePhysLimit"),
                                      QStringLiteral("Выводить границы печати принтера"));
    SpeedButtonPagePhysLimitColor = SwatchButton(limitBox, QStringLiteral("SpeedButtonPagePhysLimitColor"));
    LabelPagePhysLimitColor = Label(limitBox, QStringLiteral("LabelPagePhysLimitColor"), QStringLiteral("Выбрать цвет"));
    CheckBoxPageUserLimit = Check(limitBox, QStringLiteral("CheckBoxPageUserLimit"),
                                  QStringLiteral("Выводить границы печати пользователя"));
    SpeedButtonPageUserLimitColor = SwatchButton(limitBox, QStringLiteral("SpeedButtonPageUserLimitColor"));
    LabelPageUserLimitColor = Label(limitBox, QStringLiteral("LabelPageUserLimitColor"), QStringLiteral("Выбрать цвет"));
    limitLayout->addWidget(CheckBoxShowPagePhysLimit);
    limitLayout->addLayout(Row(SpeedButtonPagePhysLimitColor, LabelPagePhysLimitColor));
    limitLayout->addWidget(CheckBoxPageUserLimit);
    limitLayout->addLayout(Row(SpeedButtonPageUserLimitColor, LabelPageUserLimitColor));
    layout->addWidget(limitBox);
    layout->addStretch(1);

    connect(SpeedButtonDocReportFont, &QToolButton::clicked, this, &TConfigEditForm::SpeedButtonDocReportFontClick);
    connect(SpeedButtonPagePhysLimitColor, &QToolButton::clicked, this,
            &TConfigEditForm::SpeedButtonPagePhysLimitColorClick);
    connect(SpeedButtonPageUserLimitColor, &QToolButton::clicked, this,
            &TConfigEditForm::SpeedButtonPageUserLimitColorClick);
    // clicked, unlike toggled, fires on a user's action and not on setChecked, so LoadPage can
    // fill the boxes without running these handlers. That is also why LoadPage has to call
    // ApplyEnableRules itself.
    connect(CheckBoxShowPagePhysLimit, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.ShowPagePhysLimit = on;
        ApplyEnableRules();
    });
    connect(CheckBoxPageUserLimit, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.ShowPageUserLimit = on;
        ApplyEnableRules();
    });
    return page;
}

// The search times and the two Bluetooth sub-options are indented by 20 pixels under the box that
// enables them; ApplyEnableRules keeps the same dependence.
QWidget *TConfigEditForm::BuildPage3()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPage3"));
    auto *layout = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral(" Поиск носимых устройств "), page);
    auto *boxLayout = new QVBoxLayout(box);
    auto spin = [box](const QString &name) {
        auto *edit = new QSpinBox(box);
        edit->setObjectName(name);
        // Seconds, as the labels beside the boxes say. The range is set before any value is
        // loaded, so a stored number outside it is pulled to the nearer end.
        edit->setRange(5, 60);
        edit->setFixedWidth(64);
        return edit;
    };
    CheckBoxSearchComDevices = Check(box, QStringLiteral("CheckBoxSearchComDevices"), QStringLiteral("Искать устройства на COM-портах"));
    CheckBoxSearchUsbDevices = Check(box, QStringLiteral("CheckBoxSearchUsbDevices"), QStringLiteral("Искать устройства на USB-портах"));
    // The object name begins with "Edit" while the member begins with "UpDown", so a findChild
    // lookup needs "EditUsbSearchTime". The Bluetooth box is named the same way.
    UpDownUsbSearchTime = spin(QStringLiteral("EditUsbSearchTime"));
    LabelUsbSearchTime = Label(box, QStringLiteral("LabelUsbSearchTime"), QStringLiteral("Время на поиск устройства, сек"));
    CheckBoxSearchBthDevices = Check(box, QStringLiteral("CheckBoxSearchBthDevices"), QStringLiteral("Искать устройства на Bluetooth-портах"));
    UpDownBthSearchTime = spin(QStringLiteral("EditBthSearchTime"));
    LabelBthSearchTime = Label(box, QStringLiteral("LabelBthSearchTime"), QStringLiteral("Время на поиск устройства, сек"));
    CheckBoxBthIdentifyDevices = Check(box, QStringLiteral("CheckBoxBthIdentifyDevices"), QStringLiteral("Опрашивать найденные устройства (медленно)"));
    CheckBoxBthRegisterDevices = Check(box, QStringLiteral("CheckBoxBthRegisterDevices"), QStringLiteral("Регистрировать устройства при опросе"));
    boxLayout->addWidget(CheckBoxSearchComDevices);
    boxLayout->addSpacing(6);
    boxLayout->addWidget(CheckBoxSearchUsbDevices);
    auto *usbRow = Row(UpDownUsbSearchTime, LabelUsbSearchTime);
    usbRow->setContentsMargins(20, 0, 0, 0);
    boxLayout->addLayout(usbRow);
    boxLayout->addSpacing(6);
    boxLayout->addWidget(CheckBoxSearchBthDevices);
    auto *bthRow = Row(UpDownBthSearchTime, LabelBthSearchTime);
    bthRow->setContentsMargins(20, 0, 0, 0);
    boxLayout->addLayout(bthRow);
    for (QCheckBox *sub : {CheckBoxBthIdentifyDevices, CheckBoxBthRegisterDevices}) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(20, 0, 0, 0);
        row->addWidget(sub);
        boxLayout->addLayout(row);
    }
    layout->addWidget(box);
    layout->addStretch(1);

    connect(CheckBoxSearchComDevices, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.SearchComDevices = on;
        ApplyEnableRules();
    });
    connect(CheckBoxSearchUsbDevices, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.SearchUsbDevices = on;
        ApplyEnableRules();
    });
    connect(CheckBoxSearchBthDevices, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.SearchBthDevices = on;
        ApplyEnableRules();
    });
    // This setting and the next are stored as numbers, not bool: the dialog writes 0 or 1 and
    // takes any non-zero value as on, so a stored 2 comes back as 1 after OK.
    connect(CheckBoxBthIdentifyDevices, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.BthIdentifyDevices = on ? 1 : 0;
        ApplyEnableRules();
    });
    connect(CheckBoxBthRegisterDevices, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.BthRegisterDevices = on ? 1 : 0;
        ApplyEnableRules();
    });
    // Unlike clicked, valueChanged also fires when setValue changes the number from code, so
    // LoadPage can trigger these handlers. They write only the value just shown and call nothing
    // that loads a page, so no loop arises.
    connect(UpDownUsbSearchTime, &QSpinBox::valueChanged, this, [this](int v) { WorkConfig.UsbSearchTime = v; });
    connect(UpDownBthSearchTime, &QSpinBox::valueChanged, this, [this](int v) { WorkConfig.BthSearchTime = v; });
    return page;
}

// Becomes the fifth tab; there is no BuildPage4 because the fourth is a TConfigPresPage. The box
// for application hints governs the rest of its group, whereas the RRN box stands in a separate
// group and stays enabled.
QWidget *TConfigEditForm::BuildPage5()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPage5"));
    auto *layout = new QVBoxLayout(page);
    auto *hints = new QGroupBox(QStringLiteral(" Подсказки "), page);
    auto *hintsLayout = new QVBoxLayout(hints);
    CheckBoxShowAppHints = Check(hints, QStringLiteral("CheckBoxShowAppHints"), QStringLiteral("Показывать подсказки"));
    CheckBoxShowGraphHints = Check(hints, QStringLiteral("CheckBoxShowGraphHints"), QStringLiteral("Показывать подсказки для графиков"));
    SpeedButtonHintsColor = SwatchButton(hints, QStringLiteral("SpeedButtonHintsColor"));
    LabelHintsColor = Label(hints, QStringLiteral("LabelHintsColor"), QStringLiteral("Выбрать цвет"));
    SpeedButtonHintsFont = AbcButton(hints, QStringLiteral("SpeedButtonHintsFont"));
    LabelHintsFont = Label(hints, QStringLiteral("LabelHintsFont"), QStringLiteral("Выбрать шрифт"));
    LabelHintsFontInfo = Label(hints, QStringLiteral("LabelHintsFontInfo"), QString());
    hintsLayout->addWidget(CheckBoxShowAppHints);
    hintsLayout->addWidget(CheckBoxShowGraphHints);
    hintsLayout->addLayout(Row(SpeedButtonHintsColor, LabelHintsColor));
    hintsLayout->addLayout(Row(SpeedButtonHintsFont, LabelHintsFont));
    hintsLayout->addWidget(LabelHintsFontInfo);
    layout->addWidget(hints);

    auto *other = new QGroupBox(page);
    auto *otherLayout = new QVBoxLayout(other);
    CheckBoxUseRRnFile = Check(other, QStringLiteral("CheckBoxUseRRnFile"),
                               QStringLiteral("Использовать файл RRN  (повышение точности ЧСС)"));
    otherLayout->addWidget(CheckBoxUseRRnFile);
    layout->addWidget(other);
    layout->addStretch(1);

    connect(SpeedButtonHintsColor, &QToolButton::clicked, this, &TConfigEditForm::SpeedButtonHintsColorClick);
    connect(SpeedButtonHintsFont, &QToolButton::clicked, this, &TConfigEditForm::SpeedButtonHintsFontClick);
    connect(CheckBoxShowAppHints, &QCheckBox::clicked, this, [this](bool on) {
        WorkConfig.ShowAppHints = on;
        ApplyEnableRules();
    });
    // No other control depends on this box or on the RRN box below, so neither handler calls
    // ApplyEnableRules.
    connect(CheckBoxShowGraphHints, &QCheckBox::clicked, this, [this](bool on) { WorkConfig.ShowGraphHints = on; });
    connect(CheckBoxUseRRnFile, &QCheckBox::clicked, this, [this](bool on) { WorkConfig.UseRRnFile = on; });
    return page;
}

// The copy must come before the loading, because LoadPage shows WorkConfig and not Config. The
// enable rules run after each page and may at first read boxes not yet filled; the pass after page
// 5 sees them all and settles the final state.
void TConfigEditForm::FormCreate()
{
    CopyPageFields(Config, WorkConfig);
    for (int page = 1; page <= 5; ++page)
        LoadPage(page);
    PageControlConfig->setCurrentIndex(0);
    TabSheetPage4->PageControl1->setCurrentIndex(0);
}

// Shows one page of WorkConfig and overwrites whatever its controls held, while the other pages
// keep their unsaved edits. Used for all pages at the start and for a single page after a reset to
// defaults.
void TConfigEditForm::LoadPage(int page)
{
    const TConfigFile &w = WorkConfig;
    switch (page) {
    case 1:
        EditTitle->setText(w.HealthOfficeName);
        EditShortTitle->setText(w.ShortHealthOfficeName);
        break;
    case 2:
        LabelDocReportFontInfo->setText(FontDescription(w.AppDocReportFont));
        CheckBoxShowPagePhysLimit->setChecked(w.ShowPagePhysLimit);
        CheckBoxPageUserLimit->setChecked(w.ShowPageUserLimit);
        DrawColorGlyph(SpeedButtonPagePhysLimitColor, w.PagePhysLimitColor);
        DrawColorGlyph(SpeedButtonPageUserLimitColor, w.PageUserLimitColor);
        break;
    case 3:
        CheckBoxSearchComDevices->setChecked(w.SearchComDevices);
        CheckBoxSearchUsbDevices->setChecked(w.SearchUsbDevices);
        CheckBoxSearchBthDevices->setChecked(w.SearchBthDevices);
        // A value outside 5 to 60 is clamped by the spin box: a stored 90 shows as 60 and a stored
        // 3 as 5. ReadControls takes the number from the box, so OK saves the clamped one even if
        // the user never touched it.
        UpDownUsbSearchTime->setValue(w.UsbSearchTime);
        UpDownBthSearchTime->setValue(w.BthSearchTime);
        CheckBoxBthIdentifyDevices->setChecked(w.BthIdentifyDevices != 0);
        CheckBoxBthRegisterDevices->setChecked(w.BthRegisterDevices != 0);
        break;
    case 4:
        TabSheetPage4->LoadPage(w);
        break;
    case 5:
        CheckBoxShowAppHints->setChecked(w.ShowAppHints);
        CheckBoxShowGraphHints->setChecked(w.ShowGraphHints);
        DrawColorGlyph(SpeedButtonHintsColor, w.HintsColor);
        LabelHintsFontInfo->setText(FontDescription(w.HintsFont));
        CheckBoxUseRRnFile->setChecked(w.UseRRnFile);
        break;
    default:
        return;
    }
    ApplyEnableRules();
}

// Works from the ticks on screen, not from WorkConfig, so it must run after the boxes are set. It
// only enables and disables: a greyed box keeps its tick and a greyed spin box its number, and
// ReadControls still saves them, so switching an option off and on again loses nothing below it.
void TConfigEditForm::ApplyEnableRules()
{
    const bool phys = CheckBoxShowPagePhysLimit->isChecked();
    LabelPagePhysLimitColor->setEnabled(phys);
    SpeedButtonPagePhysLimitColor->setEnabled(phys);
    const bool user = CheckBoxPageUserLimit->isChecked();
    LabelPageUserLimitColor->setEnabled(user);
    SpeedButtonPageUserLimitColor->setEnabled(user);

    const bool usb = CheckBoxSearchUsbDevices->isChecked();
    LabelUsbSearchTime->setEnabled(usb);
    UpDownUsbSearchTime->setEnabled(usb);
    const bool bth = CheckBoxSearchBthDevices->isChecked();
    LabelBthSearchTime->setEnabled(bth);
    UpDownBthSearchTime->setEnabled(bth);
    CheckBoxBthIdentifyDevices->setEnabled(bth);
    // Two conditions, since registering takes place during the identifying poll. With Bluetooth on
    // and identifying off, the identify box can be ticked but this one is grey; with Bluetooth
    // off, both are grey whatever their ticks.
    CheckBoxBthRegisterDevices->setEnabled(bth && CheckBoxBthIdentifyDevices->isChecked());

    const bool hints = CheckBoxShowAppHints->isChecked();
    // The list type is spelled out because the pointers are of different widget classes, and a
    // bare braced list of mixed types would not compile in a range-for.
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBoxShowGraphHints, LabelHintsColor, SpeedButtonHintsColor,
                                                       LabelHintsFont, SpeedButtonHintsFont, LabelHintsFontInfo})
        w->setEnabled(hints);
}

QImage TConfigEditForm::ColorGlyph(const QSize &buttonSize, int32_t color, bool enabled)
{
    // About four fifths of the button, always an even number because the integer division comes
    // before the doubling. For a 46 by 26 button: 8 * 46 / 20 = 18, so w = 36, and 8 * 26 / 20 =
    // 10, so h = 20.
    const int w = 2 * (8 * buttonSize.width() / 20);
    const int h = 2 * (8 * buttonSize.height() / 20);
    // The lower bound of 1 keeps a button of no size from giving a null image, on which QPainter
    // cannot start. A new QImage has undefined pixels and this format has no transparency, so the
    // rectangle has to cover the picture.
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB16);
    QPainter p(&image);
    QColor fill = VclColor::ToQColor(color);
    // A black swatch gets a white outline, as a black one would vanish into the fill. Only exactly
    // 0 counts as black here; a nearly black colour keeps the black outline.
    QColor outline = color == 0 ? Qt::white : Qt::black;
    if (!enabled) {
        // Half way to the button face: the colour stays recognisable while
        // it reads as out of use.
        const QColor face = VclColor::ToQColor(VclColor::clBtnFace);
        // The plain average of each channel, rounded down: 255 against a face channel of 240 gives
        // 247, and 0 against it gives 120. The grey outline replaces the black or white one chosen
        // above.
        fill = QColor((fill.red() + face.red()) / 2, (fill.green() + face.green()) / 2, (fill.blue() + face.blue()) / 2);
        outline = QColor(0x80, 0x80, 0x80);
    }
    GdiRectangle(p, 0, 0, w, h, outline, fill);
    return image;
}

void TConfigEditForm::DrawColorGlyph(QToolButton *button, int32_t color)
{
    const QImage glyph = ColorGlyph(button->size(), color);
    // Without this the button would scale the picture down to the style's default icon size.
    button->setIconSize(glyph.size());
    // The style's own disabled picture of a flat swatch is a blank box.
    QIcon icon(QPixmap::fromImage(glyph));
    // Qt picks this picture by itself whenever ApplyEnableRules disables the button, so the glyph
    // is redrawn only when the colour changes.
    icon.addPixmap(QPixmap::fromImage(ColorGlyph(button->size(), color, false)), QIcon::Disabled);
    button->setIcon(icon);
}

// The style is a set of bits, each tested on its own: bold and italic together give "Bold/Italic".
// No bits give an empty string, which FontDescription avoids by leaving the part out.
QString TConfigEditForm::FontStyleText(TFontStyles style)
{
    QStringList parts;
    if (style & fsBold)
        parts << QStringLiteral("Bold");
    if (style & fsItalic)
        parts << QStringLiteral("Italic");
    if (style & fsUnderline)
        parts << QStringLiteral("Underline");
    if (style & fsStrikeOut)
        parts << QStringLiteral("StrikeOut");
    return parts.join(QLatin1Char('/'));
}

// The numbers are the character set codes Windows uses in its font records, such as 204 for
// Russian. A code outside the list is shown as unknown, and the stored number is not changed.
QString TConfigEditForm::CharsetName(int charset)
{
    switch (charset) {
    case 0: return QStringLiteral("Ansi Charset");
    case 1: return QStringLiteral("Default Charset");
    case 2: return QStringLiteral("Symbol Charset");
    case 77: return QStringLiteral("Mac Charset");
    case 128: return QStringLiteral("ShiftJIS Charset");
    case 129: return QStringLiteral("Hangeul Charset");
    case 130: return QStringLiteral("Johab Charset");
    case 134: return QStringLiteral("Gb2312 Charset");
    case 136: return QStringLiteral("ChineseBig5 Charset");
    case 161: return QStringLiteral("Greek Charset");
    case 162: return QStringLiteral("Turkish Charset");
    case 163: return QStringLiteral("Vietnamese Charset");
    case 177: return QStringLiteral("Hebrew Charset");
    case 178: return QStringLiteral("Arabic Charset");
    case 186: return QStringLiteral("Baltic Charset");
    case 204: return QStringLiteral("Russian Charset");
    case 222: return QStringLiteral("Thai Charset");
    case 238: return QStringLiteral("EastEurope Charset");
    case 255: return QStringLiteral("OEM Charset");
    default: return QStringLiteral("Unknown Charset");
    }
}

// Joins name, size, style and character set: Arial of size 10 in bold with character set 204 reads
// "Arial, 10, Bold, Russian Charset", and the same font without a style reads "Arial, 10, Russian
// Charset".
QString TConfigEditForm::FontDescription(const TFontConfig &font)
{
    QString text = font.Name + QStringLiteral(", ") + QString::number(font.Size);
    if (font.Style != 0)
        text += QStringLiteral(", ") + FontStyleText(font.Style);
    return text + QStringLiteral(", ") + CharsetName(font.Charset);
}

// `color` refers to a field of WorkConfig. The picker works on a local copy, so a cancelled choice
// leaves both the field and the swatch alone. An accepted one changes WorkConfig at once but
// reaches Config only on OK.
void TConfigEditForm::PickColor(int32_t &color, QToolButton *button)
{
    int32_t chosen = color;
    if (!PickerDialogs::PickColor(this, chosen))
        return;
    color = chosen;
    DrawColorGlyph(button, color);
}

// The same scheme as PickColor, with the text in `info` redrawn in place of a swatch. The label
// must be the one that describes `font`, or the dialog would show one font and save another.
void TConfigEditForm::PickFont(TFontConfig &font, QLabel *info)
{
    TFontConfig chosen = font;
    if (!PickerDialogs::PickFont(this, chosen))
        return;
    font = chosen;
    info->setText(FontDescription(font));
}

void TConfigEditForm::SpeedButtonDocReportFontClick()
{
    PickFont(WorkConfig.AppDocReportFont, LabelDocReportFontInfo);
}

void TConfigEditForm::SpeedButtonPagePhysLimitColorClick()
{
    PickColor(WorkConfig.PagePhysLimitColor, SpeedButtonPagePhysLimitColor);
}

void TConfigEditForm::SpeedButtonPageUserLimitColorClick()
{
    PickColor(WorkConfig.PageUserLimitColor, SpeedButtonPageUserLimitColor);
}

void TConfigEditForm::SpeedButtonHintsColorClick()
{
    PickColor(WorkConfig.HintsColor, SpeedButtonHintsColor);
}

void TConfigEditForm::SpeedButtonHintsFontClick()
{
    PickFont(WorkConfig.HintsFont, LabelHintsFontInfo);
}

// Resets only the page in view, and only in WorkConfig, so Cancel undoes it too. The tab index
// counts from 0 and pages from 1: index 3, the pressure tab, is page 4. LoadPage must follow,
// because on OK ReadControls would otherwise put the old contents of the controls back over the
// defaults.
void TConfigEditForm::ButtonDefaultClick()
{
    const int page = PageControlConfig->currentIndex() + 1;
    WorkConfig.SetDefaults(page);
    LoadPage(page);
}

// Brings WorkConfig level with the screen, above all for the titles and the pressure page, which
// have no handlers here. Colours and fonts are left out because PickColor and PickFont have
// already stored them. A new box or edit on a page needs a line here as well as in LoadPage and
// CopyPageFields.
void TConfigEditForm::ReadControls()
{
    TConfigFile &w = WorkConfig;
    w.HealthOfficeName = EditTitle->text();
    w.ShortHealthOfficeName = EditShortTitle->text();
    w.ShowPagePhysLimit = CheckBoxShowPagePhysLimit->isChecked();
    w.ShowPageUserLimit = CheckBoxPageUserLimit->isChecked();
    w.SearchComDevices = CheckBoxSearchComDevices->isChecked();
    w.SearchUsbDevices = CheckBoxSearchUsbDevices->isChecked();
    w.SearchBthDevices = CheckBoxSearchBthDevices->isChecked();
    w.UsbSearchTime = UpDownUsbSearchTime->value();
    w.BthSearchTime = UpDownBthSearchTime->value();
    w.BthRegisterDevices = CheckBoxBthRegisterDevices->isChecked() ? 1 : 0;
    w.BthIdentifyDevices = CheckBoxBthIdentifyDevices->isChecked() ? 1 : 0;
    TabSheetPage4->StorePage(w);
    w.ShowAppHints = CheckBoxShowAppHints->isChecked();
    w.ShowGraphHints = CheckBoxShowGraphHints->isChecked();
    w.UseRRnFile = CheckBoxUseRRnFile->isChecked();
}

// The order is fixed: the controls are read first, then copied to Config. The trimmed names come
// last, since CopyPageFields would overwrite them with the untrimmed ones. Blanks at both ends are
// dropped and those between words stay; a name of blanks alone becomes empty.
void TConfigEditForm::ButtonOkClick()
{
    ReadControls();
    CopyPageFields(WorkConfig, Config);
    Config.HealthOfficeName = WorkConfig.HealthOfficeName.trimmed();
    Config.ShortHealthOfficeName = WorkConfig.ShortHealthOfficeName.trimmed();
    done(mrOk);
}

// Config has not been written to up to this point, so there is nothing to restore. The result code
// is 2, not QDialog::Rejected, which is 0: a caller should compare with mrOk or mrCancel, and Qt's
// rejected() signal is not sent for this code.
void TConfigEditForm::ButtonCancelClick()
{
    done(mrCancel);
}
