#pragma once

#include "notesfile/backup/BackupFolder.h"

// How many copies are kept: the newest few whatever their dates, and the
// newest copy of each of the last days, weeks (Monday to Sunday) and months
// that have copies. Counting only periods that have copies means that a
// program left unused for a season still keeps its last copies.
struct RetentionRule {
    int newest = 7;
    int daily = 7;
    int weekly = 4;
    int monthly = 6;
};

// Decides which copies go. It never chooses `keep` (the newest copy known
// to be good, which a clock put back could make look old), and it only
// ever sees our own copies.
class BackupRetention {
public:
    explicit BackupRetention(RetentionRule rule = {});

    // The copies the rule does not keep, from `copies` (in any order).
    QList<BackupCopy> surplus(QList<BackupCopy> copies, const QString &keep) const;

private:
    RetentionRule m_rule;
};
