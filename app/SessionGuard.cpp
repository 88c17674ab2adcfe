#include "app/SessionGuard.h"

#include "app/Unit1.h"

#include <QGuiApplication>
#include <QSessionManager>

void guardSessionEnd(QGuiApplication &app, TForm1 &mainForm)
{
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainForm, [&mainForm](QSessionManager &session) {
        if (!session.allowsInteraction())
            return;
        bool canClose = true;
        mainForm.FormCloseQuery(canClose);
        session.release();
        if (!canClose)
            session.cancel();
    });
}
