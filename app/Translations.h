#pragma once

class QCoreApplication;

// Qt's own translations, so that the standard buttons of the message boxes
// speak the user's language (确定/取消 under a Chinese locale).
void loadTranslations(QCoreApplication &app);
