#include "ShownBox.h"

#include "Common/AppMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace ShownBox {

namespace {

// The lines of a word-wrapped plain-text label.
QStringList LabelLines(const QLabel &label)
{
    const QString text = label.text();
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

QString Readable(QString shown)
{
    return shown.remove(QChar(0x2060)).replace(QChar(QChar::Nbsp), QLatin1Char(' '));
}

QStringList ErrorBoxLines(const QString &text, bool *shown)
{
    const AppMessageBox::THook previous = AppMessageBox::SetHook({});
    QStringList lines;
    bool seen = false;
    std::function<void()> look = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, look);
            return;
        }
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            seen = true;
            lines = LabelLines(*label);
        }
        // To look at the box as the user sees it: VORN_BOX_SHOTS names a
        // folder that receives a picture of each box shown.
        if (const QString shots = qEnvironmentVariable("VORN_BOX_SHOTS"); !shots.isEmpty()) {
            static int count = 0;
            box->grab().save(shots + QStringLiteral("/box-%1.png").arg(++count));
        }
        box->accept();
    };
    QTimer::singleShot(0, look);
    AppMessageBox::ShowError(nullptr, text);
    AppMessageBox::SetHook(previous);
    if (shown)
        *shown = seen;
    QStringList readable;
    for (const QString &line : lines)
        readable << Readable(line).trimmed();
    return readable;
}

} // namespace ShownBox
