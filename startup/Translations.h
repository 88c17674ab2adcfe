#pragma once

class QCoreApplication;

// Qt's own translations, so that what Qt words itself speaks the user's
// language: the standard buttons of the message boxes (确定/取消 under a
// Chinese locale) and the command-line parser's headings and messages.
void loadTranslations(QCoreApplication &app);
