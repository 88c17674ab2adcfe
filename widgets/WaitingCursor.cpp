/*
 * report(true) sets the busy cursor once and repaints without taking input; report(false) and
 * destruction restore the cursor only if this object set it.
 */
#include "widgets/WaitingCursor.h"

#include <QApplication>

WaitingCursor::~WaitingCursor()
{
    report(false);
}

void WaitingCursor::report(bool waiting)
{
    if (!waiting) {
        if (m_shown)
            QApplication::restoreOverrideCursor();
        m_shown = false;
        return;
    }
    if (!m_shown)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = true;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
