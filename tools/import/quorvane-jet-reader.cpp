// quorvane-jet-reader FILE: reads the categories and notes of a Windows
// edition's Jet file with libmdb and writes them to its standard output as
// LegacyRowStream.h describes. quorvane-import runs it in a process of its
// own with bounded time and memory, so that a damaged file that crashes or
// hangs libmdb ends this reader only.
#include "common/Failure.h"
#include "tools/import/LegacyJetFile.h"
#include "tools/import/LegacyRowStream.h"

#include <QDataStream>
#include <QFile>

#include <cstdio>

namespace {

void send(QDataStream &out, LegacyRowMessage kind)
{
    out << quint8(kind);
}

}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: quorvane-jet-reader FILE > ROWS\n", stderr);
        return 2;
    }
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly))
        return 1;
    QDataStream out(&output);
    try {
        LegacyJetFile legacy(QFile::decodeName(argv[1]));
        LegacyNoteTables tables(legacy);
        send(out, LegacyRowMessage::Opened);
        out << tables.categories.storedRowCount() << tables.notes.storedRowCount();
        for (LegacyJetTable *table : {&tables.categories, &tables.notes}) {
            QVariantList row;
            while (table->next(row)) {
                send(out, LegacyRowMessage::Row);
                out << row;
            }
            send(out, LegacyRowMessage::TableEnd);
        }
    } catch (const Failure &failure) {
        send(out, LegacyRowMessage::Failed);
        out << failure.message();
        output.flush();
        return 1;
    }
    return output.flush() && out.status() == QDataStream::Ok ? 0 : 1;
}
