#pragma once

class QGuiApplication;
class TForm1;

// When the desktop asks before it logs the user off or shuts down, the main
// window asks its close question; Cancel refuses the log-off.
void guardSessionEnd(QGuiApplication &app, TForm1 &mainForm);
