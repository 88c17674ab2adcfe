/*
 * Builds every message box from a Prompt and passes it to prompts(). That function returns the
 * seam installed by installPrompts, or the Qt one when none is installed. The ask and report
 * functions each fill in a Prompt, so a test seam receives exactly what the real one would.
 * QtPrompts maps the prompt's buttons onto a QMessageBox, runs it modally and maps the clicked
 * widget back to a Prompt::Button.
 */
#include "widgets/Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString applicationTitle = QStringLiteral("Quorvane");

class QtPrompts final : public PromptSeam {
public:
    Prompt::Button show(const Prompt &prompt) override
    {
        QMessageBox box(prompt.owner);
        box.setWindowTitle(prompt.caption);
        box.setText(prompt.text);
        // Maps each Prompt icon to the matching QMessageBox icon.
        switch (prompt.icon) {
        case Prompt::Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Prompt::Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Prompt::Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        }
        if (prompt.topmost)
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // Without an owner the box is application modal: no window of the
        // program responds while it is open.
        box.setWindowModality(prompt.owner ? Qt::WindowModal : Qt::ApplicationModal);

        // Maps each added widget back to its Prompt button, so the clicked widget can be turned
        // into an answer.
        QHash<QAbstractButton *, Prompt::Button> answers;
        for (Prompt::Button button : prompt.buttons) {
            QAbstractButton *widget = nullptr;
            switch (button) {
            case Prompt::Button::Ok: widget = box.addButton(QMessageBox::Ok); break;
            case Prompt::Button::Cancel: widget = box.addButton(QMessageBox::Cancel); break;
            // These two read exactly as the program words them.
            case Prompt::Button::Yes: widget = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole); break;
            case Prompt::Button::No: widget = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole); break;
            case Prompt::Button::None: break;
            }
            // Button::None entries add no widget and are skipped.
            if (!widget)
                continue;
            answers.insert(widget, button);
            if (button == prompt.defaultButton)
                box.setDefaultButton(qobject_cast<QPushButton *>(widget));
            if (button == prompt.escapeButton)
                box.setEscapeButton(widget);
        }
        box.exec();
        // A clicked button that is null, or not in the map, gives None.
        return answers.value(box.clickedButton(), Prompt::Button::None);
    }
};

QtPrompts &qtPrompts()
{
    // Created on first use and kept for the rest of the run.
    static QtPrompts seam;
    return seam;
}

// Null means the Qt seam is in force.
PromptSeam *installed = nullptr;

}

PromptSeam &prompts()
{
    return installed ? *installed : qtPrompts();
}

void installPrompts(PromptSeam *seam)
{
    installed = seam;
}

// Returns true only for Ok. Cancel is both the default and the escape button, so Enter or Escape
// keeps the program open.
bool askCloseQuestion(QWidget *owner)
{
    Prompt prompt;
    prompt.caption = QStringLiteral("提示");
    prompt.text = QStringLiteral("确认退出？");
    prompt.icon = Prompt::Icon::Question;
    prompt.buttons = {Prompt::Button::Ok, Prompt::Button::Cancel};
    prompt.defaultButton = Prompt::Button::Cancel;
    prompt.escapeButton = Prompt::Button::Cancel;
    prompt.owner = owner;
    prompt.topmost = true;
    return prompts().show(prompt) == Prompt::Button::Ok;
}

// Yes is the default, so Enter confirms the deletion; Escape answers No and returns false.
bool askDeleteQuestion()
{
    Prompt prompt;
    prompt.caption = applicationTitle;
    prompt.text = QStringLiteral("是否确实要删除该记录! ");
    prompt.buttons = {Prompt::Button::Yes, Prompt::Button::No};
    prompt.defaultButton = Prompt::Button::Yes;
    prompt.escapeButton = Prompt::Button::No;
    return prompts().show(prompt) == Prompt::Button::Yes;
}

QString withFullStop(const QString &message)
{
    // Our own messages are Chinese sentences and end as such.
    if (message.endsWith(u'。') || message.endsWith(u'！') || message.endsWith(u'？'))
        return message;
    // Characters are compared by code value. "磁盘已满" ends after '.', so it becomes "磁盘已满.". "Done!"
    // is kept, because '!' sorts before '.', and "abc." is kept because '.' is not after '.'.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

// The single Ok button closes the box, and the answer is not used.
void reportFailure(const QString &message)
{
    Prompt prompt;
    prompt.caption = applicationTitle;
    prompt.text = withFullStop(message);
    prompt.icon = Prompt::Icon::Critical;
    prompt.buttons = {Prompt::Button::Ok};
    prompt.defaultButton = Prompt::Button::Ok;
    prompt.escapeButton = Prompt::Button::Ok;
    prompts().show(prompt);
}

// The text is shown as given, with no full stop added. There is no owner, so the box is
// application modal.
void reportStartupFailure(const QString &text)
{
    Prompt prompt;
    prompt.caption = QStringLiteral("Application Error");
    prompt.text = text;
    prompt.icon = Prompt::Icon::Critical;
    prompt.buttons = {Prompt::Button::Ok};
    prompt.defaultButton = Prompt::Button::Ok;
    prompt.escapeButton = Prompt::Button::Ok;
    prompts().show(prompt);
}
