/*
 * Runs a first-in, first-out queue of handlers to answer questions, and logs each request before
 * its handler is called.
 */
#include "ScriptedPrompter.h"

ScriptedPrompter::ScriptedPrompter() : previous(QVLPrompter::install(this)) {}

ScriptedPrompter::~ScriptedPrompter()
{
    QVLPrompter::install(previous);
}

void ScriptedPrompter::answer(QMessageBox::StandardButton button)
{
    script << [button](const QVLPromptRequest&) { return button; };
}

void ScriptedPrompter::answerWith(Handler handler)
{
    script << std::move(handler);
}

QMessageBox::StandardButton ScriptedPrompter::ask(const QVLPromptRequest& request)
{
    asked << request;
    if (script.isEmpty()) {
        ++unexpected;
        return escapeAnswer(request.buttons);
    }
    // Removed before it is called, so a question asked from inside the handler takes the following
    // answer.
    Handler next = script.takeFirst();
    return next(request);
}
