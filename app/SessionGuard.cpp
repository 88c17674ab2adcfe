#include "app/SessionGuard.h"

#include "app/MainWindow.h"

#include <QGuiApplication>
#include <QSessionManager>

void guardSessionEnd(QGuiApplication &app, MainWindow &mainWindow)
{
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow, [&mainWindow](QSessionManager &session) {
        if (!session.allowsInteraction())
            return;
        bool canClose = true;
        mainWindow.confirmClose(canClose);
        session.release();
        if (!canClose)
            session.cancel();
    });
}
