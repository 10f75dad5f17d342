#pragma once
// The automatic conclusion of a blood-pressure exam as text: the doctor's
// choices in the three wizard steps joined with the card's settings and the
// statistics' classification words into three numbered paragraphs. Kept
// apart from the wizard so that the text can be checked without a dialog.
#include <QString>
#include <QStringList>

#include <array>

class TPresValueList;

namespace PresAutoReport {

constexpr int kComboCount = 14; // ComboBox1 ... ComboBox14
constexpr int kSymptomCount = 7; // CheckBox11 ... CheckBox17

// The fixed items of ComboBox<n>, n = 1 ... 14.
QStringList ComboItems(int n);
// Captions of the symptom boxes in their own order (CheckBox11 first).
QStringList SymptomCaptions();

// Captions the text quotes; the wizard shows the same ones.
QString Label1();
QString Label4();
QString Label5();
QString Label6();
QString Label9();
QString Label10();
QString Label16();
QString Label17();
QString Label22();
// Group boxes, as shown (with their padding blanks).
QString GroupBoxConditions();     // GroupBox1 and GroupBox2
QString GroupBoxLoads();          // GroupBox1_1
QString GroupBoxTherapy();        // GroupBox1_2
QString GroupBoxTolerance();      // GroupBox1_3
QString GroupBoxSymptoms();       // GroupBox1_4
QString GroupBoxControl();        // GroupBox3
QString GroupBoxPalpation();      // GroupBox2_1
QString GroupBoxDataComments();   // GroupBox4

// The diary memo shows only while ComboBox4 shows its second item, the
// therapy stage only while ComboBox5 shows its first: typed text that is no
// item hides them.
bool DiaryShown(const QString &comboBox4Text);
bool TherapyStageShown(const QString &comboBox5Text);

// A memo's text as its list of lines: an empty memo has none, a final line
// break opens no further line.
QStringList MemoLines(const QString &text);

} // namespace PresAutoReport

// What the doctor chose: the text each combo box shows, the diary memo's
// lines and the symptom boxes.
struct TPresAutoReportChoices {
    std::array<QString, PresAutoReport::kComboCount> Combo; // Combo[0] is ComboBox1
    QStringList DiaryLines;
    std::array<bool, PresAutoReport::kSymptomCount> Symptoms{};

    // Every combo box on its first item, no symptom, an empty diary.
    static TPresAutoReportChoices Defaults();
};

// The composed conclusion, every line ended by a line break (the last one is
// empty).
QString BuildPresConclusionText(const TPresAutoReportChoices &choices, const TPresValueList &values,
                                const QStringList &therapyLines);
