/*
 * Builds the collapsible form of the card and ties its controls to the card's header in both
 * directions. What the user changes goes straight into the header and the window is then notified;
 * the exam date, time and category call methods of the window that are their own. For the way
 * back, the builders leave closures in m_show, and ShowHeader runs them to load the card's values.
 * Loading must not pass for an edit, so a closure blocks the signals of its control wherever
 * setting a value would fire the edit handler.
 */
#include "PresInfoPage.h"

#include "PresInfoItems.h"
#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "Common/Cp1251Validator.h"
#include "bpdata/PresCardDocument.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

namespace {
constexpr int kListWidth = 640;
using Field = QString TPresCardHeader::*;
using IntField = int TPresCardHeader::*;
} // namespace

// The order of the AddGroup calls fixes the group numbers that IsGroupOpen and ToggleGroup take:
// patient 0, exam 1, device 2, clinic 3. The first two start open. The closing stretch takes the
// spare height, so collapsed groups stay packed at the top.
TPresInfoPage::TPresInfoPage(TPressureViewForm *form) : m_form(form)
{
    QWidget *listPanel = CreateCentredList(CreatePageLayout(this), kListWidth);
    auto *list = new QVBoxLayout(listPanel);
    list->setContentsMargins(0, 8, 0, 16);
    list->setSpacing(10);
    BuildPatientGroup(AddGroup(list, QStringLiteral(" Информация о пациенте "), true));
    BuildExamGroup(AddGroup(list, QStringLiteral(" Информация о исследовании "), true));
    BuildDeviceGroup(AddGroup(list, QStringLiteral(" Информация о измерительной аппаратуре "), false));
    BuildClinicGroup(AddGroup(list, QStringLiteral(" Информация о клинике "), false));
    list->addStretch();
}

// Only the returned content widget is hidden on collapse; the title row sits beside it in the
// frame, so the arrow button stays within reach. The caller fills the content.
QWidget *TPresInfoPage::AddGroup(QVBoxLayout *list, const QString &caption, bool open)
{
    auto *box = new QFrame;
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 2, 4, 8);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(caption, box);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *button = new QToolButton(box);
    button->setAutoRaise(true);
    button->setFixedSize(16, 16);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(button);
    layout->addLayout(titleRow);
    auto *content = new QWidget(box);
    layout->addWidget(content);
    list->addWidget(box);
    // Taken before push_back, the size is the index the new content is about to get: the first
    // group reads 0 and is stored at 0.
    const int group = int(m_groupContents.size());
    m_groupContents.push_back(content);
    content->setVisible(open);
    button->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
    // The arrow is read back from the group's state after the toggle, so it can't drift from what
    // is shown.
    connect(button, &QToolButton::clicked, this, [this, group, button] {
        ToggleGroup(group);
        button->setArrowType(IsGroupOpen(group) ? Qt::UpArrow : Qt::DownArrow);
    });
    return content;
}

bool TPresInfoPage::IsGroupOpen(int group) const
{
    // isHidden tells whether the content itself was hidden. isVisible would also be false while
    // the page is not on screen, and an open group would then count as collapsed.
    return group >= 0 && group < int(m_groupContents.size()) && !m_groupContents[size_t(group)]->isHidden();
}

void TPresInfoPage::ToggleGroup(int group)
{
    // A number outside the list is ignored.
    if (group >= 0 && group < int(m_groupContents.size()))
        m_groupContents[size_t(group)]->setVisible(!IsGroupOpen(group));
}

namespace {

// Adds labelled rows to one form layout. Pointers to header members let one method serve many
// fields. The binder is a local of the Build methods, so the handlers copy the window and control
// pointers and never capture the binder itself. They call Card() anew on each run instead of
// keeping a header reference, and thus work on whatever card the window returns at that moment.
struct TBinder {
    TPressureViewForm *Form;
    QFormLayout *Layout;
    std::vector<std::function<void()>> &Show;

    QLineEdit *Edit(const QString &label, Field field)
    {
        auto *edit = new QLineEdit;
        Layout->addRow(label, edit);
        // Each field is one line of the card and of the report's header.
        GuardTypedText(edit, TypedText::TStore::Xml10);
        // textEdited fires for the user's changes but not for setText, so the closure below needs
        // no signal blocker. The header is written first, so that CardChanged already finds the
        // new text there.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [f = Form, field](const QString &text) {
            f->Card()->Header.*field = text;
            f->CardChanged();
        });
        Show.push_back([f = Form, edit, field] { edit->setText(f->Card()->Header.*field); });
        return edit;
    }
    QPlainTextEdit *Memo(const QString &label, Field field, const QString &name)
    {
        auto *memo = new TTextMemo;
        memo->setObjectName(name);
        memo->SetStore(TypedText::TStore::Xml10);
        memo->setFixedHeight(48);
        Layout->addRow(label, memo);
        // QPlainTextEdit has no signal for user edits alone: textChanged also fires on
        // setPlainText. Without the blocker in the closure below, loading a card would write the
        // text back and report a change.
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [f = Form, memo, field] {
            f->Card()->Header.*field = MemoText(*memo);
            f->CardChanged();
        });
        Show.push_back([f = Form, memo, field] {
            const QSignalBlocker b(memo);
            memo->setPlainText(f->Card()->Header.*field);
        });
        return memo;
    }
    QSpinBox *Spin(const QString &label, IntField field)
    {
        auto *spin = new QSpinBox;
        // The range also limits what is shown: a stored 1200 appears as 1000. As the closure below
        // blocks signals, the header keeps 1200 until the user changes the field.
        spin->setRange(0, 1000);
        spin->setFixedWidth(80);
        Layout->addRow(label, spin);
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [f = Form, field](int v) {
            f->Card()->Header.*field = v;
            f->CardChanged();
        });
        Show.push_back([f = Form, spin, field] {
            const QSignalBlocker b(spin);
            spin->setValue(f->Card()->Header.*field);
        });
        return spin;
    }
    // The header stores the item's index, so the order of the list is part of the card's data:
    // inserting an item in the middle would change the meaning of cards already stored. New items
    // belong at the end.
    QComboBox *Combo(const QString &label, const QStringList &items, IntField field)
    {
        auto *combo = new QComboBox;
        // Filling an empty combo box selects item 0 and emits currentIndexChanged. The handler is
        // connected after this, otherwise building the page would write 0 into the header.
        combo->addItems(items);
        Layout->addRow(label, combo);
        // With a null field no handler is connected, but the closure below is still pushed and
        // would dereference the null member pointer. Such a caller must replace that closure
        // before ShowHeader runs.
        if (field)
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [f = Form, field](int v) {
                f->Card()->Header.*field = v;
                f->CardChanged();
            });
        Show.push_back([f = Form, combo, field] {
            const QSignalBlocker b(combo);
            combo->setCurrentIndex(f->Card()->Header.*field);
        });
        return combo;
    }
    // Has no edit handler, so the value flows from the header to the control only. A new value in
    // the header appears at the next ShowHeader.
    QLineEdit *ReadOnly(const QString &label, Field field)
    {
        auto *edit = new QLineEdit;
        edit->setReadOnly(true);
        edit->setFixedWidth(120);
        Layout->addRow(label, edit);
        Show.push_back([f = Form, edit, field] { edit->setText(f->Card()->Header.*field); });
        return edit;
    }
};

QFormLayout *FormOn(QWidget *content)
{
    auto *layout = new QFormLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setLabelAlignment(Qt::AlignRight);
    layout->setVerticalSpacing(4);
    return layout;
}

} // namespace

void TPresInfoPage::BuildPatientGroup(QWidget *content)
{
    TBinder b{m_form, FormOn(content), m_show};
    b.Edit(QStringLiteral("Ф.И.О.:"), &TPresCardHeader::PatientName)->setObjectName(QStringLiteral("EditPatientName"));
    b.Combo(QStringLiteral("Пол:"), PresInfoItems::Sex(), &TPresCardHeader::PatientSex);
    b.Spin(QStringLiteral("Возраст, лет:"), &TPresCardHeader::PatientAge);
    b.Spin(QStringLiteral("Рост, см:"), &TPresCardHeader::PatientHeight);
    b.Spin(QStringLiteral("Вес, кг:"), &TPresCardHeader::PatientWeight);
    b.Edit(QStringLiteral("Адрес:"), &TPresCardHeader::PatientAddress);
    b.Edit(QStringLiteral("Телефон:"), &TPresCardHeader::PatientPhone);
    b.Edit(QStringLiteral("Экстренный контакт:"), &TPresCardHeader::PatientExtraContact);
}

void TPresInfoPage::BuildExamGroup(QWidget *content)
{
    QFormLayout *layout = FormOn(content);
    TBinder b{m_form, layout, m_show};
    m_examDate = new QDateEdit;
    m_examDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    m_examDate->setCalendarPopup(true);
    m_examTime = new QTimeEdit;
    m_examTime->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *start = new QHBoxLayout;
    start->addWidget(m_examDate);
    start->addWidget(m_examTime);
    start->addStretch();
    layout->addRow(QStringLiteral("Дата и время начала:"), start);
    // Date and time share one closure. A missing date is shown as today and a missing time as
    // 00:00; with both controls blocked, these substitutes stay on screen and don't reach the
    // header.
    m_show.push_back([this] {
        const TPresCardHeader &h = m_form->Card()->Header;
        const QSignalBlocker b1(m_examDate), b2(m_examTime);
        m_examDate->setDate(h.ExamDate.isValid() ? h.ExamDate : QDate::currentDate());
        m_examTime->setTime(h.ExamTime.isValid() ? h.ExamTime : QTime(0, 0));
    });
    // ChangeExamBeginTime gets no argument, so the new date has to be in the header before the
    // call. The time handler below keeps the same order.
    connect(m_examDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        m_form->Card()->Header.ExamDate = d;
        m_form->ChangeExamBeginTime();
    });
    connect(m_examTime, &QTimeEdit::timeChanged, this, [this](const QTime &t) {
        m_form->Card()->Header.ExamTime = t;
        m_form->ChangeExamBeginTime();
    });
    b.ReadOnly(QStringLiteral("Число измерений:"), &TPresCardHeader::SamplesTotal);
    b.ReadOnly(QStringLiteral("Успешных измерений:"), &TPresCardHeader::SamplesSuccess);
    b.ReadOnly(QStringLiteral("Длительность:"), &TPresCardHeader::ExamLen);
    b.ReadOnly(QStringLiteral("Достоверность:"), &TPresCardHeader::Validity);
    b.Combo(QStringLiteral("Метод:"), PresInfoItems::ExamMethod(), &TPresCardHeader::ExamMethod);
    // The category is held by the window and not by a header field, hence the null field. Combo
    // then only creates the row and pushes a closure that must not run.
    m_examMode = b.Combo(QStringLiteral("Режим исследования:"), PresInfoItems::PatientCategory(), nullptr);
    // Replaces the closure Combo has just pushed, so no other row may be added between the two
    // statements.
    m_show.back() = [this] {
        const QSignalBlocker blocker(m_examMode);
        m_examMode->setCurrentIndex(m_form->PatientCategory);
    };
    // Connected by hand, since Combo skips the handler for a null field. It comes after the items
    // are added, so their first selection doesn't reach the window.
    connect(m_examMode, &QComboBox::currentIndexChanged, this, [this] { m_form->ComboBoxExamModeChange(); });
    b.Combo(QStringLiteral("Рука:"), PresInfoItems::Hand(), &TPresCardHeader::Hand);
    b.Spin(QStringLiteral("Охват руки, см:"), &TPresCardHeader::HandSize);
    b.Combo(QStringLiteral("Размер манжеты:"), PresInfoItems::CuffSize(), &TPresCardHeader::CuffSize);
    b.Combo(QStringLiteral("Качество сна:"), PresInfoItems::SleepQuality(), &TPresCardHeader::SleepQuality);
    b.Memo(QStringLiteral("Показания:"), &TPresCardHeader::ExamReason, QStringLiteral("MemoExamReason"));
}

void TPresInfoPage::BuildDeviceGroup(QWidget *content)
{
    TBinder b{m_form, FormOn(content), m_show};
    b.Edit(QStringLiteral("Прибор:"), &TPresCardHeader::DeviceName);
    b.Edit(QStringLiteral("Серийный номер:"), &TPresCardHeader::DeviceSerial);
    b.Edit(QStringLiteral("Версия ПО:"), &TPresCardHeader::DeviceSwVersion);
    b.Edit(QStringLiteral("Версия аппаратуры:"), &TPresCardHeader::DeviceHwVersion);
    b.Memo(QStringLiteral("Примечания:"), &TPresCardHeader::DeviceNotes, QStringLiteral("MemoDeviceNotes"));
}

void TPresInfoPage::BuildClinicGroup(QWidget *content)
{
    TBinder b{m_form, FormOn(content), m_show};
    b.Edit(QStringLiteral("Клиника:"), &TPresCardHeader::ClinicName);
    b.Edit(QStringLiteral("Отделение:"), &TPresCardHeader::ClinicDept);
    b.Combo(QStringLiteral("Лечение:"), PresInfoItems::TherapyType(), &TPresCardHeader::TerapyType);
    b.Edit(QStringLiteral("Регистрационный номер:"), &TPresCardHeader::RegNumber);
    b.Edit(QStringLiteral("Регистрационная карта:"), &TPresCardHeader::RegCard);
    b.Edit(QStringLiteral("Номер истории болезни:"), &TPresCardHeader::HistoryNumber);
    b.Edit(QStringLiteral("Номер палаты:"), &TPresCardHeader::RoomNumber);
    b.Edit(QStringLiteral("Врач-диагност:"), &TPresCardHeader::DoctorDiagnost);
    b.Edit(QStringLiteral("Лечащий врач:"), &TPresCardHeader::DoctorCase);
    b.Memo(QStringLiteral("Назначенная терапия:"), &TPresCardHeader::Terapy, QStringLiteral("MemoTerapy"));
    b.Memo(QStringLiteral("Примечания:"), &TPresCardHeader::Notes, QStringLiteral("MemoNotes"));
}

// Runs the closures in the order the rows were built. The window must have a card by then, as they
// dereference Card(). A control added without a closure in m_show would keep showing the previous
// card's value.
void TPresInfoPage::ShowHeader()
{
    for (const auto &show : m_show)
        show();
}
