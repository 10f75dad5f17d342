#include "ShellSettingsUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "Common/GuiHelpersUnit.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QToolTip>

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

void Load(QWidget *owner)
{
    QString warning;
    LoadConfigAtStartup(&warning);
    if (!warning.isEmpty())
        AppMessageBox::ShowError(owner, warning);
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
