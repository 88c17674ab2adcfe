#pragma once

#include <QList>
#include <QString>

class QWidget;

// Every message box of the program goes through this one seam, so that
// tests can answer them. The real seam shows Qt dialogs.
struct Prompt {
    enum class Icon { None, Question, Critical };
    enum class Button { None, Ok, Cancel, Yes, No };

    QString caption;
    QString text;
    Icon icon = Icon::None;
    QList<Button> buttons;
    Button defaultButton = Button::None;
    Button escapeButton = Button::None; // None: Escape closes without an answer
    QWidget *owner = nullptr;           // null: centred on the screen
    bool topmost = false;
};

class PromptSeam {
public:
    virtual ~PromptSeam() = default;
    // The button pressed, or Button::None when the box was closed otherwise.
    virtual Prompt::Button show(const Prompt &prompt) = 0;
};

// The seam in force; tests install their own and restore the real one
// with nullptr.
PromptSeam &prompts();
void installPrompts(PromptSeam *seam);

// The program's prompts.
bool askCloseQuestion(QWidget *owner);
bool askDeleteQuestion();
void reportFailure(const QString &message);
void reportStartupFailure(const QString &text);

// The central failure report shows the message with a full stop added when
// its last character sorts after ".", unless it ends as a Chinese sentence
// does ("。", "！", "？"); an empty message stays empty.
QString withFullStop(const QString &message);
