#pragma once

#include <QFileDevice>
#include <QString>

// A file written under a hidden name beside the name it is to take, so that
// the rename that puts it there stays on one file system. It is created
// empty and only where no file is (the engine would write into any file
// there), readable by the owner alone unless told otherwise, and removed,
// with any journal the engine left beside it, unless it was placed.
class TemporaryFile {
public:
    static constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // At `path` exactly, which an interrupted earlier run may have left:
    // what is there goes first.
    explicit TemporaryFile(QString path, QFileDevice::Permissions permissions = ownerOnly);
    // A fresh name ".<name>.<tag>-<random>" beside `target`.
    TemporaryFile(const QString &target, const QString &tag, QFileDevice::Permissions permissions = ownerOnly);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const QString &path() const { return m_path; }
    // It took its final name: nothing is removed any more.
    void placed() { m_placed = true; }

private:
    // False when a file is at `m_path`; throws Failure for any other trouble.
    bool create(QFileDevice::Permissions permissions, bool throwWhenTaken);
    void remove() const;

    QString m_path;
    bool m_placed = false;
};
