#pragma once

#include "QVLPrompter.h"

#include <QList>

#include <functional>

// Answers modal questions by script for as long as it lives (it installs itself and puts the
// previous prompter back on destruction). Each question takes the next scripted answer; a
// handler may act first (close the session, delete the asker) as a user's click inside a real
// box could. A question with no answer left is counted and answered as Escape would.
class ScriptedPrompter : public QVLPrompter
{
public:
    using Handler = std::function<QMessageBox::StandardButton(const QVLPromptRequest& request)>;

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void answer(QMessageBox::StandardButton button);
    void answerWith(Handler handler);

    QMessageBox::StandardButton ask(const QVLPromptRequest& request) override;

    QList<QVLPromptRequest> asked;
    int unexpected = 0;

private:
    QList<Handler> script;
    QVLPrompter* previous;
};
