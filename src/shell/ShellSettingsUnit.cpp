#include "ShellSettingsUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "Common/GuiHelpersUnit.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <functional>
#include <utility>

namespace ShellSettings {

namespace {

// Hints switched off in the settings: tool tips are swallowed before they
// show, for the whole program.
class THintFilter : public QObject {
public:
    using QObject::QObject;
    bool Enabled = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!Enabled && event->type() == QEvent::ToolTip)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

THintFilter *HintFilter()
{
    static THintFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new THintFilter(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

} // namespace

TConfigFile *Config() { return &GlobalConfig(); }

bool IsValid() { return GlobalConfig().IsValid(); }

namespace {

// Runs a call once `owner`'s window is on the screen: a box shown while the
// window is still being shown has nothing to stand over yet, and the window
// manager puts it in a corner of the screen.
class TWhenExposed : public QObject {
public:
    TWhenExposed(QWidget *owner, std::function<void()> call) : QObject(owner), Owner(owner), Call(std::move(call))
    {
        owner->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && Owner->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // Not inside the window's own expose handling: a modal box runs a loop.
            QTimer::singleShot(0, Owner, Call);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *Owner;
    std::function<void()> Call;
};

} // namespace

void Load(QWidget *owner)
{
    QString warning;
    LoadConfigAtStartup(&warning);
    if (warning.isEmpty())
        return;
    auto show = [owner, warning] { AppMessageBox::ShowError(owner, warning); };
    if (owner && owner->windowHandle() && !owner->windowHandle()->isExposed())
        new TWhenExposed(owner, show);
    else
        show();
}
void Save(QWidget *owner) { SaveConfigAtExit(owner); }

void ApplyHints()
{
    const TConfigFile &cfg = GlobalConfig();
    if (THintFilter *filter = HintFilter())
        filter->Enabled = cfg.ShowAppHints;
    QFont font = MakeVornFont(cfg.HintsFont.Name, cfg.HintsFont.Size);
    ApplyFontStyle(font, cfg.HintsFont.Style);
    QToolTip::setFont(font);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, VclColor::ToQColor(cfg.HintsColor));
    palette.setColor(QPalette::ToolTipText, VclColor::ToQColor(cfg.HintsFont.Color));
    QToolTip::setPalette(palette);
}

void AddCardLocation(const QString &folder) { GlobalConfig().AddCardLocation(folder); }

} // namespace ShellSettings
