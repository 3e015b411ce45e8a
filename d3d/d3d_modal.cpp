#include "d3d_modal.h"

#include <QApplication>
#include <QMessageBox>

namespace {

TD3DModalRunner& ModalRunner()
{
    static TD3DModalRunner runner;
    return runner;
}

TD3DErrorHandler& ErrorHandler()
{
    static TD3DErrorHandler handler;
    return handler;
}

} // namespace

void SetD3DModalRunner(TD3DModalRunner runner)
{
    ModalRunner() = std::move(runner);
}

int RunD3DModal(QDialog& dialog)
{
    if (ModalRunner())
        return ModalRunner()(dialog);
    return dialog.exec();
}

void SetD3DErrorHandler(TD3DErrorHandler handler)
{
    ErrorHandler() = std::move(handler);
}

void HandleD3DError(const std::exception& error)
{
    if (ErrorHandler()) {
        ErrorHandler()(error);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), QString::fromLocal8Bit(error.what()),
                    QMessageBox::Ok);
    RunD3DModal(box);
}
