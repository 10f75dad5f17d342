#pragma once
// Runs a modal dialog. Tests install a hook that drives the dialog and
// returns its result instead of waiting in the dialog's own loop.
#include <functional>

class QDialog;

namespace ModalRunner {

using THook = std::function<int(QDialog &)>;

// The hook's answer when one is set, else QDialog::exec().
int Exec(QDialog &dialog);
// An empty hook restores the real loop. Returns the previous hook.
THook SetHook(THook hook);

} // namespace ModalRunner
