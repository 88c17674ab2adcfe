#pragma once

#include <QtGlobal>

// What quorvane-jet-reader tells quorvane-import on its standard output, as
// a QDataStream of messages, each a kind and what follows it:
//   Opened    qint64 stored rows of "类别", qint64 stored rows of "笔记":
//             the file and both tables are fit to read
//   Row       QVariantList: the next row of the table being read
//   TableEnd  the table's rows are all read: "类别" first, then "笔记"
//   Failed    QString: what is wrong with the file; nothing follows
enum class LegacyRowMessage : quint8 { Opened = 1, Row, TableEnd, Failed };
