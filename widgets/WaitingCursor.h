#pragma once

// Shows that the program waits for the notes database: the store reports a
// wait of more than a second every tenth of a second, and this turns the
// cursor into the busy cursor and lets the windows repaint, so that they
// never look frozen. Input waits until the command is done: a click during
// the wait would start a second command on the same connection.
class WaitingCursor {
public:
    WaitingCursor() = default;
    WaitingCursor(const WaitingCursor &) = delete;
    WaitingCursor &operator=(const WaitingCursor &) = delete;
    ~WaitingCursor();

    // For NoteStore::setWaitReport.
    void report(bool waiting);

    bool shown() const { return m_shown; }

private:
    bool m_shown = false;
};
