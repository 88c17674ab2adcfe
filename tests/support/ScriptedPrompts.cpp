/*
 * A PromptSeam, installed for the object's lifetime, that records every prompt it is shown and
 * answers each from a queue.
 */
#include "tests/support/ScriptedPrompts.h"

#include <QStringList>

ScriptedPrompts::ScriptedPrompts()
{
    installPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    installPrompts(nullptr);
}

Prompt::Button ScriptedPrompts::show(const Prompt &prompt)
{
    m_shown.append(prompt);
    // Queued answers are used first in, first out; once the queue is empty, each prompt gets its
    // escape button.
    return m_answers.isEmpty() ? prompt.escapeButton : m_answers.takeFirst();
}

QStringList ScriptedPrompts::texts() const
{
    QStringList texts;
    for (const Prompt &prompt : m_shown)
        texts << prompt.text;
    return texts;
}
