#pragma once

#include "tests/support/QtPrinters.h"
#include "widgets/Prompts.h"

#include <QList>

// Answers the program's message boxes from a queue and records every one
// shown. Installed for its lifetime; an unexpected prompt gets the box's
// escape answer (as if closed) so that a test never blocks.
class ScriptedPrompts final : public PromptSeam {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;

    void answer(Prompt::Button button) { m_answers.append(button); }
    Prompt::Button show(const Prompt &prompt) override;

    const QList<Prompt> &shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    QList<Prompt::Button> m_answers;
    QList<Prompt> m_shown;
};
