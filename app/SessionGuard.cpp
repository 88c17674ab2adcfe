#include "app/SessionGuard.h"

#include "app/MainWindow.h"

#include <QGuiApplication>
#include <QSessionManager>

void guardSessionEnd(QGuiApplication &app, MainWindow &mainWindow)
{
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow, [&mainWindow](QSessionManager &session) {
        if (!session.allowsInteraction())
            return;
        const bool end = mainWindow.confirmClose();
        session.release();
        if (!end)
            session.cancel();
    });
}
