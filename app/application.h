// The application object: the title, and the one place where an exception
// that leaves an event handler is caught and shown. Qt lets no exception
// through its event loop, so every handler's failure ends here.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The default error handler: the message in a modal error box.
    static void ShowException(const std::exception& error);
};
