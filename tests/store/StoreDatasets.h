#pragma once

#include "store/Dataset.h"
#include "store/NoteEngine.h"
#include "store/StoreLocation.h"

// Datasets named and set up as the note store's own, on a connection of
// their own to "秘书.mdb" in the working directory: the name is part of
// every message of a record operation, and the fields a dataset takes when
// it opens decide what it can compare when it posts or deletes.
struct StoreDatasets {
    StoreDatasets()
    {
        allNotes.setCountOnly(true);
        categoryNotes.setCountOnly(true);
        categoryTitles.setReadFields({QStringLiteral("标题")});
        searchResults.setReadFields({QStringLiteral("标题")});
        connection.ensureOpen();
    }

    // The engine the location chooses: these datasets run on either store.
    std::unique_ptr<NoteEngine> engine = StoreLocation(StoreLocation::chosen()).createEngine();
    NoteEngine &connection = *engine;
    Dataset categories{connection, QStringLiteral("LB"), Dataset::Kind::Table, QStringLiteral("类别")};
    Dataset allNotes{connection, QStringLiteral("BZ"), Dataset::Kind::Table, QStringLiteral("笔记")};
    Dataset categoryTitles{connection, QStringLiteral("QBZ"), Dataset::Kind::Query};
    Dataset treeNote{connection, QStringLiteral("ADOQuery1"), Dataset::Kind::Query};
    Dataset categoryNotes{connection, QStringLiteral("ADOQuery2"), Dataset::Kind::Query};
    Dataset searchResults{connection, QStringLiteral("ADOQuery3"), Dataset::Kind::Query};
    Dataset searchNote{connection, QStringLiteral("ADOQuery4"), Dataset::Kind::Query};
    Dataset currentCategory{connection, QStringLiteral("CurrentCategory"), Dataset::Kind::Query};
};
