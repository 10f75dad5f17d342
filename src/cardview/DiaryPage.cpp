/*
 * Builds a scrollable form of read-only edits from a table of captions and line numbers, then
 * fills it from a list of strings. The constructor creates the edits in number order first and
 * afterwards walks the table to place them on a grid. Line k lives at index k - 1 in Edits, and
 * both the table and Show rely on that numbering. Show replaces texts without touching the layout.
 */
#include "DiaryPage.h"

#include "PatientInfoData.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One row of the questionnaire: a caption and the lines shown beside it.
struct TDiaryRow {
    QString Caption;
    // Line numbers counted from 1. Except for a heading, a row needs one, two, three or six of
    // them, since the grid divides six columns by their number.
    QList<int> Lines;
    bool Heading = false;
};

QList<TDiaryRow> DiaryRows()
{
    QList<TDiaryRow> rows;
    // The position in this array is the line number, 1 to 24. An added or removed caption shifts
    // those after it against the fixed numbers from 25 on.
    const char *const single[] = {"Номер исследования", "Фамилия пациента", "Имя пациента", "Отчество пациента",
                                  "Пол пациента", "Возраст пациента", "Рост пациента", "Вес пациента",
                                  "Мед. учреждение, направившее на исследование", "Отделение учреждения",
                                  "№ истории болезни", "Медработник, проводивший исследование",
                                  "Дата и время проведения исследования", "Дата и время приема данных исследования",
                                  "Клинический диагноз 1", "Клинический диагноз 2", "Клинический диагноз 3",
                                  "Цель исследования", "Обоснование проведения мониторирования", "Уровень АД",
                                  "Проводимая терапия 1", "Проводимая терапия 2", "Проводимая терапия 3",
                                  "Дата предыдущего исследования по методу XM"};
    int line = 1;
    for (const char *caption : single)
        rows.append({QString::fromUtf8(caption), {line++}});
    // Six lines share this row.
    rows.append({QStringLiteral("Время приема пищи"), {25, 26, 27, 28, 29, 30}});
    rows.append({QStringLiteral("Дневной сон, начало"), {31}});
    rows.append({QStringLiteral("окончание"), {32}});
    rows.append({QStringLiteral("Качество сна"), {33}});
    rows.append({QStringLiteral("Ночной сон, начало"), {34}});
    rows.append({QStringLiteral("окончание"), {35}});
    rows.append({QStringLiteral("Качество сна"), {36}});
    rows.append({QStringLiteral("Дневник наблюдения пациента:"), {}, true});
    // Complaints and loads: a text line, then its start and end.
    const std::pair<const char *, int> groups[] = {
        {"Жалоба ", 12}, {"Физическая нагрузка ", 6}, {"Эмоциональная нагрузка ", 5}};
    // Three lines per entry: 12 + 6 + 5 = 23 entries take 69 lines, 37 to 105. The second group
    // starts at 37 + 36 = 73 and the third at 73 + 18 = 91. DiaryLineCount must reach the last
    // number, because the constructor indexes Edits with it unchecked.
    line = 37;
    for (const auto &[caption, count] : groups) {
        for (int i = 1; i <= count; ++i, line += 3) {
            rows.append({QString::fromUtf8(caption) + QString::number(i), {line}});
            rows.append({QStringLiteral("Начало / Окончание"), {line + 1, line + 2}});
        }
    }
    return rows;
}

} // namespace

TDiaryPage::TDiaryPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PanelDiaryBase = new QScrollArea(this);
    // The base widget grows with the viewport, which gives the two stretches below the spare width
    // they share to centre the face.
    PanelDiaryBase->setWidgetResizable(true);
    PanelDiaryBase->setFrameShape(QFrame::NoFrame);
    outer->addWidget(PanelDiaryBase);

    auto *base = new QWidget;
    auto *baseLayout = new QHBoxLayout(base);
    baseLayout->setContentsMargins(0, 8, 0, 8);
    PanelDiaryFace = new QFrame(base);
    static_cast<QFrame *>(PanelDiaryFace)->setFrameShape(QFrame::StyledPanel);
    baseLayout->addStretch(1);
    baseLayout->addWidget(PanelDiaryFace, 0, Qt::AlignTop);
    baseLayout->addStretch(1);
    // The scroll area takes ownership of base, which was created without a parent.
    PanelDiaryBase->setWidget(base);

    // The edits must exist before the rows are laid out, since a row finds its edits by number.
    for (int k = 1; k <= DiaryLineCount; ++k) {
        auto *edit = new QLineEdit(PanelDiaryFace);
        edit->setObjectName(QStringLiteral("DiaryEdit") + QString::number(k));
        edit->setReadOnly(true);
        Edits << edit;
    }
    auto *grid = new QGridLayout(PanelDiaryFace);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    int row = 0;
    for (const TDiaryRow &r : DiaryRows()) {
        auto *label = new QLabel(r.Caption, PanelDiaryFace);
        label->setTextFormat(Qt::PlainText);
        if (r.Heading) {
            QFont f = label->font();
            f.setBold(true);
            label->setFont(f);
            // Spans the caption column and the six edit columns. The continue also keeps a
            // heading, which has no lines, away from the division below.
            grid->addWidget(label, row++, 0, 1, 7);
            continue;
        }
        grid->addWidget(label, row, 0);
        // One line spans six columns, two span three each and start at columns 1 and 4, six take
        // one each.
        const int span = 6 / static_cast<int>(r.Lines.size());
        for (int i = 0; i < r.Lines.size(); ++i) {
            QLineEdit *edit = Edits[r.Lines[i] - 1];
            // Six edits of 60 pixels with five gaps of 8 need 400, close to the 420 of a single
            // edit, so the rows come out about equally wide.
            edit->setMinimumWidth(r.Lines.size() == 1 ? 420 : 60);
            grid->addWidget(edit, row, 1 + i * span, 1, span);
        }
        ++row;
    }
}

QLineEdit *TDiaryPage::DiaryEdit(int k) const
{
    // Numbers outside the form give null, so callers have to test the result.
    return k >= 1 && k <= Edits.size() ? Edits[k - 1] : nullptr;
}

void TDiaryPage::Show(const QStringList &lines)
{
    for (int k = 1; k <= Edits.size(); ++k) {
        QLineEdit *edit = Edits[k - 1];
        // Lines beyond the last edit are ignored.
        edit->setText(k <= lines.size() ? lines[k - 1] : QString());
        // setText leaves the cursor at the end, which would show the tail of a long text; position
        // 0 shows its beginning.
        edit->setCursorPosition(0);
    }
}
