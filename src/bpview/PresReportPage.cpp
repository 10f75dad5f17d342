/*
 * Moves the doctor's conclusion between a text box and the card header: each edit goes to the card
 * at once and marks it changed, while loading a card must not count as an edit.
 */
#include "PresReportPage.h"

#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "bpdata/PresCardDocument.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TPresReportPage::TPresReportPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Заключение лечащего врача"));
    m_reportEdit = new QPlainTextEdit(this);
    m_reportEdit->setObjectName(QStringLiteral("ReportEdit"));
    layout->addWidget(m_reportEdit);
    connect(m_reportEdit, &QPlainTextEdit::textChanged, this, [this] {
        StoreReport();
        m_form->CardChanged();
    });
}

void TPresReportPage::ShowReport()
{
    // setPlainText would emit textChanged, and merely showing a card would then report it as
    // changed.
    const QSignalBlocker blocker(m_reportEdit);
    m_reportEdit->setPlainText(m_form->Card()->Header.Report);
    m_reportEdit->document()->setModified(false);
}

void TPresReportPage::StoreReport()
{
    m_form->Card()->Header.Report = m_reportEdit->toPlainText();
}

void TPresReportPage::SetReportFont(const QFont &font)
{
    m_reportEdit->setFont(font);
}
