// A modal seam for tests: answers come from queues filled by the test, and
// everything shown is recorded. An unanswered question fails loudly instead
// of waiting for a user.
#pragma once

#include "modal_seam.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

class TScriptedModal final : public TModalSeam {
public:
    // What a modal form does while "shown": fill fields, press a button.
    // Answers the dialog result.
    using FormScript = std::function<int(QDialog& form)>;

    std::deque<FormScript> Forms;
    std::deque<bool> YesNo;
    std::deque<TSaveChoice> SaveChanges;
    std::deque<QString> OpenFiles;  // an empty string cancels
    std::deque<QString> SaveFiles;

    QStringList Errors;
    QStringList Questions;
    QStringList FormsShown;  // object names (or class names) of the forms shown
    std::deque<TFileDialogOptions> OpenDialogs;
    std::deque<TFileDialogOptions> SaveDialogs;

    TScriptedModal() { SetModalSeam(this); }
    ~TScriptedModal() override { SetModalSeam(nullptr); }

    void ShowError(QWidget*, const QString& text) override { Errors << text; }

    bool AskYesNo(QWidget*, const QString& text) override
    {
        Questions << text;
        return Take(YesNo, "yes/no question: " + text);
    }

    TSaveChoice AskSaveChanges(QWidget*, const QString& text) override
    {
        Questions << text;
        return Take(SaveChanges, "save-changes question: " + text);
    }

    int ShowModal(QDialog& form) override
    {
        FormsShown << (form.objectName().isEmpty() ? QString(form.metaObject()->className()) : form.objectName());
        return Take(Forms, "modal form " + FormsShown.last())(form);
    }

    QString OpenFileName(QWidget*, const TFileDialogOptions& options) override
    {
        OpenDialogs.push_back(options);
        return Take(OpenFiles, QStringLiteral("open dialog"));
    }

    QString SaveFileName(QWidget*, const TFileDialogOptions& options) override
    {
        SaveDialogs.push_back(options);
        return Take(SaveFiles, QStringLiteral("save dialog"));
    }

private:
    template <class T>
    static T Take(std::deque<T>& queue, const QString& what)
    {
        if (queue.empty())
            throw std::logic_error("unexpected " + what.toStdString());
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};
