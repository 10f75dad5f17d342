/*
 * Sends modal dialogs either to one process-wide hook, empty until SetHook fills it, or to their
 * own loop.
 */
#include "ModalRunner.h"

#include "platform/ModalStacking.h"

#include <QDialog>

namespace ModalRunner {

namespace {
THook &Hook()
{
    static THook hook;
    return hook;
}
} // namespace

int Exec(QDialog &dialog)
{
    if (Hook())
        return Hook()(dialog);
    // Must come before exec(), which returns only once the dialog has closed; a hooked run skips
    // it.
    ModalStacking::Install();
    return dialog.exec();
}

THook SetHook(THook hook)
{
    THook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

} // namespace ModalRunner
