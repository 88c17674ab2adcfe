// Child process of the durability test: in the note file of the directory
// argv[1], types a new note (title argv[2], content argv[3]) into the real
// main window, presses "保存" and is killed the moment the save returns,
// before anything else runs.
#include "tests/editor/EditorDriver.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: save_then_kill DIR TITLE CONTENT\n");
        return 2;
    }
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    ScriptedPrompts prompts;
    ProgramWindows windows;
    EditorDriver ui(windows.mainWindow, windows.store);
    ui.show();
    ui.pressNewNote();
    ui.appendToTitle(QString::fromLocal8Bit(argv[2]));
    ui.appendToContent(QString::fromLocal8Bit(argv[3]));

    // Connected after the window's own handler, so it runs as soon as that
    // one has returned.
    auto *save = windows.mainWindow.findChild<QPushButton *>(QStringLiteral("saveButton"));
    QObject::connect(save, &QPushButton::clicked, [&prompts] {
        if (!prompts.shown().isEmpty()) {
            std::fprintf(stderr, "unexpected message: %s\n", qPrintable(prompts.texts().join(QLatin1Char('|'))));
            ::_exit(3);
        }
        ::kill(::getpid(), SIGKILL);
    });
    ui.pressSave();
    std::fprintf(stderr, "still alive after the save\n");
    return 4;
}
