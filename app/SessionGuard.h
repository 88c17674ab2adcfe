#pragma once

class QGuiApplication;
class MainWindow;
class SessionEndRequest;

// When the desktop asks before it logs the user off or shuts down, the main
// window asks its close question; Cancel refuses the log-off.
void guardSessionEnd(QGuiApplication &app, MainWindow &mainWindow);

// The guard's answer to one request: the close question, asked once. OK
// ends the program and lets the session end; Cancel stops the log-off and
// leaves everything as it was.
void answerSessionEnd(SessionEndRequest &request, MainWindow &mainWindow);
