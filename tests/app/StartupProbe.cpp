// Linked with the program's own main() into startup_probe: every message
// box is printed to stdout, one line each (caption, a tab, the text with
// line breaks as "\n"), and answered with its first button; once the
// program runs, its main window is asked to close. A test runs the probe as
// a child process to see how the real start-up ends.
#include "app/MainWindow.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

class PrintedPrompts final : public PromptSeam {
public:
    PrintedPrompts() { installPrompts(this); }

    Prompt::Button show(const Prompt &prompt) override
    {
        QString text = prompt.text;
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        std::printf("%s\t%s\n", qPrintable(prompt.caption), qPrintable(text));
        std::fflush(stdout);
        return prompt.buttons.value(0, Prompt::Button::None);
    }
};

PrintedPrompts printedPrompts;

void closeMainWindowOnceRunning()
{
    QTimer::singleShot(0, [] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<MainWindow *>(window))
                window->close();
    });
}

}

Q_COREAPP_STARTUP_FUNCTION(closeMainWindowOnceRunning)
