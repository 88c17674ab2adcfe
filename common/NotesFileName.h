#pragma once

#include <QString>

// The name the Windows edition gave the notes file, kept so that its users
// find their notes: the store, the launcher and every tool look for it.
inline QString notesFileName()
{
    return QStringLiteral("秘书.mdb");
}
