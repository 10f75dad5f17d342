/*
 * Lays out and fills the dialog for one event of an exam: time, day, type and comment. The
 * constructor builds the widgets, picks out the two buttons and ends with FormCreate, which copies
 * the record into the fields and locks time and day for an existing event. The record is only
 * read; saving or cancelling just closes the dialog with its result code, and what was entered
 * stays in the public fields and SelectedDay.
 */
#include "PresEventEditFormUnit.h"

#include "DialogButtons.h"
#include "Common/Cp1251Validator.h"
#include "Common/DelphiTime.h"
#include "bpdata/AdExamRecord.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

TPresEventEditForm::TPresEventEditForm(const TAdExamRecord &record, QWidget *owner, bool isNew)
    : QDialog(owner), m_record(record), m_new(isNew)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *grid = new QGridLayout;
    DateTimeEventTime = new QTimeEdit(this);
    DateTimeEventTime->setObjectName(QStringLiteral("DateTimeEventTime"));
    DateTimeEventTime->setDisplayFormat(QStringLiteral("HH:mm"));
    ComboBoxEventDay = new QComboBox(this);
    ComboBoxEventDay->setObjectName(QStringLiteral("ComboBoxEventDay"));
    // Day n sits at index n - 1, which FormCreate relies on when it selects the day.
    for (int day = 1; day <= 7; ++day)
        ComboBoxEventDay->addItem(QString::number(day));
    ComboBoxEventType = new QComboBox(this);
    ComboBoxEventType->setObjectName(QStringLiteral("ComboBoxEventType"));
    ComboBoxEventType->setEditable(true);
    // A type typed by hand stays in the edit line and does not join the list when Enter is
    // pressed.
    ComboBoxEventType->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxEventType->setMinimumWidth(260);
    for (const char *type : {"Включение питания", "Нажатие кнопки", "Из дневника пациента", "Прием лекарств"})
        ComboBoxEventType->addItem(QString::fromUtf8(type));
    ComboBoxEventType->setCurrentIndex(0);
    // The type is one line of the card and of the measurement table.
    GuardTypedText(ComboBoxEventType->lineEdit(), TypedText::TStore::Xml10);
    auto *memo = new TTextMemo(this);
    memo->SetStore(TypedText::TStore::Xml10);
    MemoComment = memo;
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoComment->setFixedHeight(80);

    grid->addWidget(new QLabel(QStringLiteral("Время события"), this), 0, 0);
    grid->addWidget(DateTimeEventTime, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("День измерения"), this), 0, 2);
    grid->addWidget(ComboBoxEventDay, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Тип события"), this), 1, 0);
    grid->addWidget(ComboBoxEventType, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Комментарии к событию"), this), 2, 0, 1, 4);
    grid->addWidget(MemoComment, 3, 0, 1, 4);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    AddOkCancelButtons(this, buttons, QStringLiteral("Сохранить"), [this] { ButtonSaveClick(); },
                       [this] { ButtonCancelClick(); });
    // The buttons are recognised by caption, so the text compared here must match the one passed
    // to AddOkCancelButtons. Any other push button placed directly on the dialog would be taken
    // for ButtonCancel.
    for (QPushButton *b : findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        const bool save = b->text() == QStringLiteral("Сохранить");
        (save ? ButtonSave : ButtonCancel) = b;
        b->setObjectName(save ? QStringLiteral("ButtonSave") : QStringLiteral("ButtonCancel"));
    }
    layout->addLayout(buttons);
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // Must come last, for it writes into the widgets made above.
    FormCreate();
}

void TPresEventEditForm::FormCreate()
{
    setWindowTitle(m_new ? QStringLiteral("Новое событие") : QStringLiteral("Редактирование события"));
    const TAdDataRecord &d = m_record.Data;
    // Moves the event onto the exam's clock by adding its distance from the first measurement to
    // the start of the exam. Times are in days: 10.5 + (3.25 - 3.0) = 10.75, shown as 18:00.
    const QDateTime when = DelphiTime::ToDateTime(d.ExamBegin + (d.DateTime - d.FirstMeasurement));
    // A time that cannot be converted is shown as midnight.
    DateTimeEventTime->setTime(when.isValid() ? when.time() : QTime(0, 0));
    DateTimeEventTime->setEnabled(m_new);
    // A later day has no item yet, so one is added and selected: day 9 becomes the eighth item, at
    // index 7. Days below 1 fall back to the first item.
    if (d.Day > 7) {
        ComboBoxEventDay->addItem(QString::number(d.Day));
        ComboBoxEventDay->setCurrentIndex(ComboBoxEventDay->count() - 1);
    } else {
        ComboBoxEventDay->setCurrentIndex(std::clamp(d.Day - 1, 0, 6));
    }
    ComboBoxEventDay->setEnabled(m_new);
    // A new event keeps the first type and an empty comment.
    if (!m_new) {
        ComboBoxEventType->setEditText(m_record.Description);
        MemoComment->setPlainText(m_record.Comment);
    }
}

int TPresEventEditForm::SelectedDay() const
{
    // The list is not editable, so the text is one of the numbers added by the code. Reading the
    // text rather than the index also gives the right day for the extra item.
    return ComboBoxEventDay->currentText().toInt();
}

void TPresEventEditForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPresEventEditForm::FormShow()
{
    // Focus is set on each show, after the base class has handled the event.
    ButtonSave->setFocus();
}

void TPresEventEditForm::ButtonSaveClick()
{
    accept();
}

void TPresEventEditForm::ButtonCancelClick()
{
    reject();
}
