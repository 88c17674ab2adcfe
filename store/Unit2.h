#pragma once

#include "store/Connection.h"
#include "store/Dataset.h"

#include <functional>

// The data module: the one connection to the note database and every
// dataset the windows read and write through. Created once at start-up.
class TData {
public:
    // A failure to open the database while the module is created is handed
    // to `reportOpenFailure` and start-up goes on with the connection closed.
    explicit TData(const std::function<void(const QString &)> &reportOpenFailure,
                   const QString &fileName = QStringLiteral("秘书.mdb"));

    Connection ADOConnection1;
    Dataset LB;        // the whole table 类别
    Dataset BZ;        // the whole table 笔记: counted, and new notes go in through it
    Dataset QBZ;       // the notes of one category, while the tree is filled
    Dataset ADOQuery1; // the editor's note loaded from the tree
    Dataset ADOQuery2; // the category manager's statements
    Dataset ADOQuery3; // the rows found by the last search
    Dataset ADOQuery4; // the editor's note opened from the search results
    Dataset CurrentCategory; // the category manager's current category
};
