#include "app/ProgramWindows.h"
#include "app/SessionGuard.h"
#include "app/StartupFailure.h"
#include "app/Translations.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quorvane"));
    loadTranslations(app);

    std::unique_ptr<ProgramWindows> windows;
    try {
        windows = std::make_unique<ProgramWindows>();
    } catch (const std::exception &failure) {
        reportStartupFailure(startupFailureText(failure, QFileInfo(app.applicationFilePath()).fileName()));
        return 1;
    }
    guardSessionEnd(app, windows->mainWindow);
    windows->mainWindow.showMaximized();
    return app.exec();
}
