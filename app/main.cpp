/*
 * Starts the program: it answers a bare command line, creates the application and its windows,
 * then shows the main window maximized and runs the event loop.
 */
#include "app/ProgramWindows.h"
#include "app/SessionGuard.h"
#include "app/StartupFailure.h"
#include "startup/CommandLine.h"
#include "startup/Translations.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <memory>

int main(int argc, char **argv)
{
    // When the command line is answered on its own, the program returns that status without
    // creating a QApplication.
    if (const auto status = answerBareCommandLine(argc, argv, QStringLiteral("quorvane"), QStringLiteral(
            "Quorvane 的主程序：打开当前文件夹中的笔记文件“秘书.mdb”。\n"
            "平常用 quorvane 命令启动，它先准备好笔记文件夹再启动本程序。\n"
            "环境变量 QUORVANE_DATABASE 给出 postgresql:// 地址时，改用该 PostgreSQL 数据库中的笔记。")))
        return *status;

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quorvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvane.svg")));
    loadTranslations(app);

    std::unique_ptr<ProgramWindows> windows;
    try {
        // A failure while creating the windows is caught here and reported with the executable's
        // file name, and the program exits with status 1.
        windows = std::make_unique<ProgramWindows>();
    } catch (const std::exception &failure) {
        reportStartupFailure(startupFailureText(failure, QFileInfo(app.applicationFilePath()).fileName()));
        return 1;
    }
    guardSessionEnd(app, windows->mainWindow);
    windows->keepDailyBackups();
    // The maximized show is not spontaneous, so it runs the main window's first reload.
    windows->mainWindow.showMaximized();
    return app.exec();
}
