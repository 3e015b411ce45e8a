// How the framework shows its modal boxes. Tests replace the runner so that
// nothing waits for a user; the application may route both through its own
// handling.
#pragma once

#include <exception>
#include <functional>

class QDialog;

// Shows dialog modally and answers its result code (QDialog::Accepted or
// QDialog::Rejected). The default runs dialog.exec().
using TD3DModalRunner = std::function<int(QDialog& dialog)>;
// An empty runner restores the default.
void SetD3DModalRunner(TD3DModalRunner runner);
int RunD3DModal(QDialog& dialog);

// Failures that reach a Qt event handler of the framework (a resize or paint
// of the host control) have no caller to pass to; they go here. The default
// shows the message text in a modal error box through RunD3DModal.
using TD3DErrorHandler = std::function<void(const std::exception& error)>;
// An empty handler restores the default.
void SetD3DErrorHandler(TD3DErrorHandler handler);
void HandleD3DError(const std::exception& error);
