#pragma once
// The dialog "Выбор выводимых колонок": which of the 25 columns of the
// blood-pressure measurement table are shown. It edits the setting's comma
// list of flags (column-id order) and knows nothing of the table itself.
#include <QDialog>
#include <QStringList>
#include <array>

class QCheckBox;

namespace ExamColumnChoice {
constexpr int kColumns = 25;
using TFlags = std::array<bool, kColumns>;
// Item i ticks box i unless it is exactly "0"; missing items tick.
TFlags FlagsFromList(const QString &list);
// The input's items with 0..24 replaced by the flags; items past the 25th
// stay as they were.
QString StoreFlags(const QString &list, const TFlags &flags);
enum TPreset { cpMinimum, cpAll, cpDefault };
TFlags Preset(TPreset preset);
bool IsFixed(int id);
} // namespace ExamColumnChoice

class TExamTableSelectColsForm : public QDialog {
    Q_OBJECT
public:
    TExamTableSelectColsForm(QWidget *owner, const QString &columnConfig);

    // The caller's text; after "Да" the rebuilt list.
    QString ColumnConfig;

    QCheckBox *CheckBox(int id) const { return m_boxes[size_t(id)]; }
    void ButtonSelMinClick();
    void ButtonSelMaxClick();
    void ButtonSelDefClick();
    void ButtonOkClick();
    void ButtonCancelClick();

private:
    void LoadColumnFlags();
    void StoreColumnFlags();
    void SetFlags(const ExamColumnChoice::TFlags &flags);

    std::array<QCheckBox *, ExamColumnChoice::kColumns> m_boxes{};
};
