// The settings dialog: OK writes the five pages, Cancel nothing; defaults
// reset the active page only; the norm page keeps what it does not show.
#include "shell/ConfigEditFormUnit.h"

#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/PickerDialogUnit.h"
#include "Common/TwinEditUnit.h"
#include "shell/ConfigPresPage.h"
#include "ModalDriver.h"
#include "ShellTestSupport.h"
#include "TestApp.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Pickers answered by the test: every colour pick gives `Color`, every
// font pick gives `Font` (keeping the colour and charset, as the real one does).
class TPickerAnswers {
public:
    // Installs both hooks and keeps the ones they replace. The lambdas capture this object, so it
    // has to stay in place and outlive each click that may open a picker; the tests declare it
    // before the form, which is therefore destroyed first.
    TPickerAnswers()
    {
        PreviousColor = PickerDialogs::SetColorHook([this](QWidget *, int32_t &c) {
            ++Calls;
            // Writing the value and returning true stands for a confirmed pick; the OK test later
            // finds 0x123456 in the stored settings.
            c = Color;
            return true;
        });
        PreviousFont = PickerDialogs::SetFontHook([this](QWidget *, TFontConfig &f) {
            ++Calls;
            // Three fields are copied one by one so that f's own colour and charset survive.
            // Tahoma 10 with charset 204 becomes Arial 14 bold italic, still with charset 204,
            // although Font itself carries charset 0.
            f.Name = Font.Name;
            f.Size = Font.Size;
            f.Style = Font.Style;
            return true;
        });
    }
    ~TPickerAnswers()
    {
        PickerDialogs::SetColorHook(PreviousColor);
        PickerDialogs::SetFontHook(PreviousFont);
    }
    int32_t Color = 0x123456;
    // The order is name, colour, style, size, charset: 14 is the size and the last 0 the charset.
    TFontConfig Font{QStringLiteral("Arial"), 0, fsBold | fsItalic, 14, 0};
    int Calls = 0;

private:
    PickerDialogs::TColorHook PreviousColor;
    PickerDialogs::TFontHook PreviousFont;
};

// Every field of the five pages moved off its default, plus the settings
// outside them.
TConfigFile Spoiled()
{
    // Starts from the defaults, so a field not set below, such as BthPinCode, keeps its default
    // value. The tests call this again whenever they need a fresh, equal copy to compare with.
    TConfigFile c;
    c.HealthOfficeName = QStringLiteral("Клиника №1");
    c.ShortHealthOfficeName = QStringLiteral("К1");
    c.AppDocReportFont = {QStringLiteral("Arial"), 0x0000FF, fsUnderline, 11, 204};
    c.ShowPagePhysLimit = false;
    // Colours keep red in the lowest byte: 0x0000FF is red, 0x00FF00 green and 0x00FFFF yellow.
    c.PagePhysLimitColor = 0x00FF00;
    c.ShowPageUserLimit = false;
    c.PageUserLimitColor = 0x0000FF;
    c.SearchComDevices = false;
    c.SearchUsbDevices = false;
    c.SearchBthDevices = false;
    c.UsbSearchTime = 40;
    c.BthSearchTime = 50;
    c.BthRegisterDevices = 0;
    c.BthIdentifyDevices = 0;
    // All groups get the same numbers, which is enough to notice a reset. Telling one group from
    // another is left to the norm page test, which adds the group's index to its values.
    for (auto &g : c.PresNorms) {
        g.Auto[paHR] = {30, 200, 1, 2, 3, 4};
        g.Stat[psSadDay] = {101, 131, 141};
    }
    c.Pres_Adaptation_Time = 60;
    c.Pres_Sred_Calc_Method = 1;
    c.Pres_Cosinor_Mode = 1;
    c.Pres_White_Dres_Time1 = 20;
    c.Pres_White_Dres_Time2 = 30;
    // Five in the morning as a fraction of a day, about 0.2083. The 5.0 matters: 5 / 24 in
    // integers would be 0, that is midnight.
    c.Pres_Morning_Int1_Begin = 5.0 / 24;
    c.ShowAppHints = false;
    c.ShowGraphHints = false;
    c.HintsColor = 0x00FFFF;
    c.HintsFont = {QStringLiteral("Tahoma"), 0, 0, 10, 204};
    c.UseRRnFile = true;
    // From the card selection mode on, the values belong to no page; OK has to hand them back as
    // they were.
    c.Card_Select_Mode = 2;
    c.card_directory = {QStringLiteral("/data/cards/")};
    c.Mail.MailServer = QStringLiteral("smtp.example.org");
    c.SampleNames = {QStringLiteral("Шаблон")};
    c.SampleTexts = {QStringLiteral("Текст")};
    return c;
}

} // namespace

TEST(ConfigEditForm, CancelAfterPickersTogglesAndDefaultsLeavesTheSettingsEqual)
{
    TestApp::EnsureApp();
    TPickerAnswers answers;
    TConfigFile config = Spoiled();
    // The copy is taken before the form exists, because the form writes to config itself when OK
    // is pressed.
    const TConfigFile before = config;
    TConfigEditForm form(nullptr, config);
    form.SpeedButtonDocReportFontClick();
    form.SpeedButtonPagePhysLimitColorClick();
    form.SpeedButtonPageUserLimitColorClick();
    // The handlers are called directly, so the two hint pickers run although Spoiled() has the
    // hints off and the buttons are disabled. A click() on a disabled button would do nothing, and
    // the count below would stay at 3.
    form.SpeedButtonHintsColorClick();
    form.SpeedButtonHintsFontClick();
    EXPECT_EQ(answers.Calls, 5);
    form.CheckBoxSearchBthDevices->click();
    form.EditTitle->setText(QStringLiteral("Другая"));
    // Visits the pages one after another because a press of the defaults button resets just the
    // page in front.
    for (int page = 0; page < 5; ++page) {
        form.PageControlConfig->setCurrentIndex(page);
        form.ButtonDefaultClick();
    }
    // Makes sure the working copy really moved. Without this the final comparison would also pass
    // if the defaults button did nothing.
    EXPECT_NE(form.WorkConfig.PresNorms[0], before.PresNorms[0]);
    form.ButtonCancelClick();
    EXPECT_EQ(form.result(), TConfigEditForm::mrCancel);
    EXPECT_TRUE(config == before);
}

TEST(ConfigEditForm, DefaultsResetOnlyTheActivePageAndOkStoresThem)
{
    TestApp::EnsureApp();
    // SetDefaults counts pages from 1 and the tab control from 0, hence page - 1 below. Each round
    // starts from a newly spoiled configuration, so a reset that spills over to another page shows
    // up as a difference.
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        TConfigFile config = Spoiled();
        TConfigEditForm form(nullptr, config);
        form.PageControlConfig->setCurrentIndex(page - 1);
        form.ButtonDefaultClick();
        form.ButtonOkClick();
        EXPECT_EQ(form.result(), TConfigEditForm::mrOk);

        TConfigFile expected = Spoiled();
        expected.SetDefaults(page);
        // The pairing PIN is no setting of the dialog: OK leaves it alone.
        expected.BthPinCode = Spoiled().BthPinCode;
        EXPECT_TRUE(config == expected);
        // The comparison of whole configurations reports no more than false, so on a mismatch two
        // single fields are compared again to print their values.
        if (!(config == expected)) {
            EXPECT_EQ(config.HintsFont, expected.HintsFont);
            EXPECT_EQ(config.Pres_Morning_Int1_Begin, expected.Pres_Morning_Int1_Begin);
        }
    }
}

TEST(ConfigEditForm, OkStoresPickedValuesTrimmedNamesAndDisabledChecks)
{
    TestApp::EnsureApp();
    TPickerAnswers answers;
    TConfigFile config = Spoiled();
    TConfigEditForm form(nullptr, config);
    form.EditTitle->setText(QStringLiteral("  Городская больница  "));
    form.EditShortTitle->setText(QStringLiteral(" ГБ "));
    form.SpeedButtonHintsFontClick();
    form.SpeedButtonPageUserLimitColorClick();
    // The label follows the pick at once, before OK. Name, size and style come from the picker,
    // while "Russian Charset" comes from the 204 of the stored font.
    EXPECT_EQ(form.LabelHintsFontInfo->text(), QStringLiteral("Arial, 14, Bold/Italic, Russian Charset"));

    // Register needs Bluetooth search and identification; disabled, it still counts.
    EXPECT_FALSE(form.CheckBoxBthRegisterDevices->isEnabled());
    // setChecked() is used because click() has no effect on a disabled box. The steps that follow
    // trace the rule: search on alone leaves the box disabled, search and identification together
    // enable it, and search off disables it again.
    form.CheckBoxBthRegisterDevices->setChecked(true);
    form.CheckBoxSearchBthDevices->click();
    EXPECT_TRUE(form.CheckBoxBthIdentifyDevices->isEnabled());
    EXPECT_FALSE(form.CheckBoxBthRegisterDevices->isEnabled());
    form.CheckBoxBthIdentifyDevices->click();
    EXPECT_TRUE(form.CheckBoxBthRegisterDevices->isEnabled());
    form.CheckBoxSearchBthDevices->click();
    EXPECT_FALSE(form.CheckBoxBthRegisterDevices->isEnabled());
    EXPECT_FALSE(form.UpDownUsbSearchTime->isEnabled());
    EXPECT_FALSE(form.SpeedButtonHintsFont->isEnabled()); // hints are off
    form.ButtonOkClick();

    EXPECT_EQ(config.HealthOfficeName, QStringLiteral("Городская больница"));
    EXPECT_EQ(config.ShortHealthOfficeName, QStringLiteral("ГБ"));
    // The working copy keeps the text as typed; the blanks are trimmed on the way into config.
    EXPECT_EQ(form.WorkConfig.HealthOfficeName, QStringLiteral("  Городская больница  "));
    EXPECT_EQ(config.HintsFont, (TFontConfig{QStringLiteral("Arial"), 0, fsBold | fsItalic, 14, 204}));
    EXPECT_EQ(config.PageUserLimitColor, 0x123456);
    // The box was ticked but disabled when OK was pressed, and still counts as 1: being enabled
    // governs editing, not storing.
    EXPECT_EQ(config.BthRegisterDevices, 1);
    EXPECT_EQ(config.BthIdentifyDevices, 1);
    EXPECT_FALSE(config.SearchBthDevices);
    // Settings of no page pass untouched.
    EXPECT_EQ(config.Card_Select_Mode, 2);
    EXPECT_EQ(config.card_directory, Spoiled().card_directory);
    EXPECT_EQ(config.Mail, Spoiled().Mail);
    EXPECT_EQ(config.SampleNames, Spoiled().SampleNames);
}

// The real font dialog: confirmed untouched it gives the stored font back,
// also for a family the system substitutes ("Courier New" is not installed
// here); a change made in it is the only change.
// Run as the program runs (Qt's texts in Russian) and as Qt starts: the
// dialog matches style names by text, so nothing may depend on the language.
TEST(ConfigEditForm, FontDialogConfirmedUntouchedKeepsTheFont)
{
    TestApp::EnsureApp();
    // The list mixes a plain font, a coloured one, underline, strike-out and two charsets, so that
    // a property lost on the way through the dialog shows in at least one row.
    const TFontConfig fonts[] = {
        {QStringLiteral("Courier New"), 0, 0, 9, 204},
        {QStringLiteral("Courier New"), 0x0000FF, fsBold | fsItalic, 9, 204},
        {QStringLiteral("Arial"), 0, fsUnderline, 8, 0},
        {QStringLiteral("MS Sans Serif"), 0, fsBold | fsStrikeOut, 12, 204},
    };
    for (bool russian : {false, true}) {
        SCOPED_TRACE(russian ? "Russian" : "as Qt starts");
        // The optional lets the Russian texts live to the end of this round, or not exist at all
        // in the first one. A plain object inside the if would be gone before the first dialog
        // opens.
        std::optional<ShellTest::TRussianQtTexts> texts;
        if (russian)
            texts.emplace();
        for (const TFontConfig &stored : fonts) {
            SCOPED_TRACE(qPrintable(TConfigEditForm::FontDescription(stored)));
            TConfigFile config;
            config.ShowAppHints = true;
            config.AppDocReportFont = stored;
            config.HintsFont = stored;
            TConfigEditForm form(nullptr, config);
            // The dialog shows the stored style on the family it draws with.
            ModalDriver::OnNext<QFontDialog>([&stored](QFontDialog *d) {
                EXPECT_EQ(d->currentFont().bold(), (stored.Style & fsBold) != 0);
                EXPECT_EQ(d->currentFont().italic(), (stored.Style & fsItalic) != 0);
                EXPECT_EQ(d->currentFont().pointSize(), stored.Size);
                d->accept();
            });
            form.SpeedButtonDocReportFontClick();
            ModalDriver::OnNext<QFontDialog>([](QFontDialog *d) { d->accept(); });
            form.SpeedButtonHintsFontClick();
            EXPECT_EQ(form.LabelDocReportFontInfo->text(), TConfigEditForm::FontDescription(stored));
            EXPECT_EQ(form.LabelHintsFontInfo->text(), TConfigEditForm::FontDescription(stored));
            form.ButtonOkClick();
            // A QFont has no place for the colour or the charset, so both must be carried over
            // from the stored font; the name must stay the stored one even when the dialog draws
            // with a substitute.
            EXPECT_EQ(config.AppDocReportFont, stored);
            EXPECT_EQ(config.HintsFont, stored);
        }

        TConfigFile config;
        config.ShowAppHints = true;
        config.HintsFont = fonts[0];
        TConfigEditForm form(nullptr, config);
        ModalDriver::OnNext<QFontDialog>([](QFontDialog *d) {
            // As the user picks them: the family's italic face from the
            // style list, by the name the list shows, and 14 points.
            QFont f = d->currentFont();
            QString italic;
            // Faces are chosen by their properties because style names differ between families and
            // languages. Skipping bold faces keeps a bold italic from being taken, which would add
            // fsBold to the expected style.
            for (const QString &style : QFontDatabase::styles(f.family())) {
                const QFont face = QFontDatabase::font(f.family(), style, 14);
                if (face.italic() && !face.bold()) {
                    italic = style;
                    break;
                }
            }
            // EXPECT rather than ASSERT: an ASSERT would leave the lambda before accept(), and the
            // dialog would stay open with the test waiting in it.
            EXPECT_FALSE(italic.isEmpty()) << f.family().toStdString();
            f.setStyleName(italic);
            f.setPointSize(14);
            d->setCurrentFont(f);
            d->accept();
        });
        form.SpeedButtonHintsFontClick();
        form.ButtonOkClick();
        // Size 9 becomes 14 and the style italic, while the name, the colour and charset 204 stay
        // as stored, whatever family the dialog drew with.
        EXPECT_EQ(config.HintsFont, (TFontConfig{QStringLiteral("Courier New"), 0, fsItalic, 14, 204}));
    }
}

TEST(ConfigEditForm, NormPageKeepsHiddenValuesAndTakesTheTwinsValue)
{
    TestApp::EnsureApp();
    TConfigFile config;
    for (int g = 0; g < 4; ++g) {
        // Adding g gives each group its own number, 11 to 14 here, so hidden values swapped
        // between groups would be noticed too.
        config.PresNorms[g].Auto[paSystBP] = {70, 260, 11 + g, 12, 13, 14};   // day..spec2 not shown
        config.PresNorms[g].Normal[pnHypoDAD] = {55 + g, 66, 40, 45, 50, 52}; // min, max not shown
        config.PresNorms[g].Stat[psDadAll] = {33 + g, 80, 90};                // b1 not shown
    }
    // Neither 5 nor -1 matches a choice on the page. The page falls back to the integral and the
    // 24x12 buttons, and OK then stores what those buttons stand for, 1 in both cases.
    config.Pres_Sred_Calc_Method = 5;
    config.Pres_Cosinor_Mode = -1;
    TConfigEditForm form(nullptr, config);
    TConfigPresPage *page = form.TabSheetPage4;
    EXPECT_EQ(page->TwinPairs().size(), 64);
    EXPECT_TRUE(page->RadioButtonSredIntegral->isChecked());
    EXPECT_TRUE(page->RadioButtonCosinor24x12->isChecked());
    // Controls are found by a name built from group, table, quantity and column. An unknown name
    // gives null, as the check for pair 3 below shows, so a misspelt one here would be
    // dereferenced and crash.
    EXPECT_EQ(page->Control<QSpinBox>(QStringLiteral("EditChildAutoSystBpMax"))->value(), 260);
    EXPECT_EQ(page->Control<QSpinBox>(QStringLiteral("EditPregNormalHypoDadSpec1"))->value(), 50);
    // Whole-day blocks show b2 in pair 1 and b3 in pair 2.
    EXPECT_EQ(page->Control<QSpinBox>(QStringLiteral("EditAdultStatDadAll1a"))->value(), 80);
    EXPECT_EQ(page->Control<QSpinBox>(QStringLiteral("EditAdultStatDadAll2b"))->value(), 90);
    EXPECT_EQ(page->Control<QSpinBox>(QStringLiteral("EditAdultStatDadAll3a")), nullptr);

    // Typing into edit b of a pair shows in edit a and is what OK stores.
    page->Control<QSpinBox>(QStringLiteral("EditBabyStatSadNight2b"))->setValue(137);
    EXPECT_EQ(page->Control<QSpinBox>(QStringLiteral("EditBabyStatSadNight2a"))->value(), 137);
    page->Control<QSpinBox>(QStringLiteral("EditPregAutoHrMin"))->setValue(44);
    form.ButtonOkClick();

    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE(g);
        // The row is put together again from two sources: 70 and 260 went through the spin boxes,
        // while 11 + g, 12, 13 and 14 were never shown and must come from the stored settings.
        EXPECT_EQ(config.PresNorms[g].Auto[paSystBP], (TPresLimits{70, 260, 11 + g, 12, 13, 14}));
        EXPECT_EQ(config.PresNorms[g].Normal[pnHypoDAD], (TPresLimits{55 + g, 66, 40, 45, 50, 52}));
        EXPECT_EQ(config.PresNorms[g].Stat[psDadAll], (TPresStatNorm{33 + g, 80, 90}));
    }
    // In a night block pair 2 holds NormMax, unlike the whole-day block, where pair 2 shows b3.
    EXPECT_EQ(config.PresNorms[pgBaby].Stat[psSadNight].NormMax, 137);
    EXPECT_EQ(config.PresNorms[pgPreg].Auto[paHR].Min, 44);
    EXPECT_EQ(config.Pres_Sred_Calc_Method, 1);
    EXPECT_EQ(config.Pres_Cosinor_Mode, 1);
}

TEST(ConfigEditForm, SwatchOutlineIsWhiteOnlyForBlack)
{
    TestApp::EnsureApp();
    struct Case {
        int32_t Color;
        QColor Outline, Inside;
    };
    for (const Case &c : {Case{0x000000, Qt::white, Qt::black}, Case{0x0000FF, Qt::black, Qt::red},
                          Case{0xFFFFFF, Qt::black, Qt::white}}) {
        // The width is 368 / 20 = 18, doubled to 36, and the height 208 / 20 = 10, doubled to 20.
        // The last pixel is therefore at (35, 19).
        const QImage glyph = TConfigEditForm::ColorGlyph(QSize(46, 26), c.Color);
        // 2 x (8 x 46 / 20) by 2 x (8 x 26 / 20), integer divisions.
        ASSERT_EQ(glyph.size(), QSize(36, 20));
        // The four corners and one point in the top edge belong to the outline. (1, 1) below
        // already has the fill colour, which pins the outline to a thickness of one pixel.
        for (const QPoint &edge : {QPoint(0, 0), QPoint(35, 0), QPoint(0, 19), QPoint(35, 19), QPoint(17, 0)})
            EXPECT_EQ(glyph.pixelColor(edge), c.Outline) << c.Color;
        EXPECT_EQ(glyph.pixelColor(1, 1), c.Inside) << c.Color;
        EXPECT_EQ(glyph.pixelColor(18, 10), c.Inside) << c.Color;
    }
}

// Unticking the hints disables the hint colour button; it still shows the
// stored colour, greyed, not an empty box.
TEST(ConfigEditForm, DisabledSwatchShowsItsColourGreyed)
{
    TestApp::EnsureApp();
    TConfigFile config;
    config.ShowAppHints = true;
    config.HintsColor = 0x0000FF; // red
    TConfigEditForm form(nullptr, config);
    // The form gets its size, its fifth page and is shown before the grab, so that the swatch has
    // been laid out and has a centre worth reading.
    form.resize(form.sizeHint());
    form.PageControlConfig->setCurrentIndex(4);
    form.show();
    QToolButton *swatch = form.SpeedButtonHintsColor;
    // The centre is computed from the grabbed image, not from the widget, because on a scaled
    // screen the image has more pixels than the widget's size says.
    auto centre = [swatch] {
        const QImage shot = swatch->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    ASSERT_TRUE(swatch->isEnabled());
    EXPECT_EQ(centre(), QColor(Qt::red));
    form.CheckBoxShowAppHints->click();
    ASSERT_FALSE(swatch->isEnabled());
    const QColor greyed = centre();
    // Red has to lead both other channels by more than 40, which an empty or plain grey box fails,
    // yet stay below 255, which the enabled colour fails.
    EXPECT_GT(greyed.red(), greyed.green() + 40) << qPrintable(greyed.name());
    EXPECT_GT(greyed.red(), greyed.blue() + 40) << qPrintable(greyed.name());
    EXPECT_LT(greyed.red(), 255) << qPrintable(greyed.name());
}

TEST(ConfigEditForm, FontDescriptions)
{
    EXPECT_EQ(TConfigEditForm::FontDescription({QStringLiteral("Courier New"), 0, fsBold | fsItalic, 9, 204}),
              QStringLiteral("Courier New, 9, Bold/Italic, Russian Charset"));
    // With no style set, its part drops out together with its comma.
    EXPECT_EQ(TConfigEditForm::FontDescription({QStringLiteral("Arial"), 0, 0, 8, 204}),
              QStringLiteral("Arial, 8, Russian Charset"));
    // The text follows a fixed order, not the order in which the flags are written: strike-out is
    // named first here and comes last.
    EXPECT_EQ(TConfigEditForm::FontStyleText(fsStrikeOut | fsUnderline | fsBold), QStringLiteral("Bold/Underline/StrikeOut"));
    EXPECT_EQ(TConfigEditForm::CharsetName(238), QStringLiteral("EastEurope Charset"));
    EXPECT_EQ(TConfigEditForm::CharsetName(255), QStringLiteral("OEM Charset"));
    EXPECT_EQ(TConfigEditForm::CharsetName(3), QStringLiteral("Unknown Charset"));
}
