#include "app/SessionGuard.h"

#include "app/MainWindow.h"
#include "app/SessionEndRequest.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace {

class SessionManagerRequest final : public SessionEndRequest {
public:
    explicit SessionManagerRequest(QSessionManager &session) : m_session(session) {}

    bool allowsInteraction() override { return m_session.allowsInteraction(); }
    void release() override { m_session.release(); }
    void cancel() override { m_session.cancel(); }

private:
    QSessionManager &m_session;
};

}

void guardSessionEnd(QGuiApplication &app, MainWindow &mainWindow)
{
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow, [&mainWindow](QSessionManager &session) {
        SessionManagerRequest request(session);
        answerSessionEnd(request, mainWindow);
    });
}

void answerSessionEnd(SessionEndRequest &request, MainWindow &mainWindow)
{
    if (!request.allowsInteraction())
        return;
    // The refusal travels with the end of the interaction: releasing first
    // would tell the session manager that the log-off may go on before the
    // refusal is known.
    if (mainWindow.confirmClose())
        request.release();
    else
        request.cancel();
}
