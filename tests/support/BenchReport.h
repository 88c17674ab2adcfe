#pragma once

#include <QString>

// One figure of a quorvane-bench report ("lost=0" gives "0" for "lost"):
// the first line that has it. Empty when no line does.
QString benchFigure(const QString &report, const QString &name);
