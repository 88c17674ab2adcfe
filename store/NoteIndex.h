#pragma once

#include <QObject>
#include <QString>

// The search index an engine may keep beside the notes, as the windows see
// it: its building, which the status bar shows. The signals come in the
// user-interface thread, from its event loop.
class NoteIndex : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True while the search uses the index; it changes with readyChanged().
    virtual bool isReady() const = 0;
    // Drops the index and builds it anew, in the background; the search
    // scans meanwhile.
    virtual void rebuild() = 0;

Q_SIGNALS:
    // The index is being built: `done` of `total` notes so far.
    void buildProgress(qint64 done, qint64 total);
    // The search uses the index from now on, or no longer does.
    void readyChanged(bool ready);
    // No index can be kept on this file (read-only, ...); the search scans.
    void unavailable(const QString &reason);
};
