#pragma once

class QGuiApplication;
class MainWindow;

// When the desktop asks before it logs the user off or shuts down, the main
// window asks its close question; Cancel refuses the log-off.
void guardSessionEnd(QGuiApplication &app, MainWindow &mainWindow);
