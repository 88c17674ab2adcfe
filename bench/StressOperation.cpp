/*
 * Turns stress writes into one-line, tab-separated text and back, and carries them out on a
 * NoteStore. Each text field is UTF-8 and then percent-encoded, so tabs and newlines in names
 * cannot split fields or lines, and decode checks the kind name and field count before using any
 * part. Note content depends only on the title through a process-independent hash, so every
 * process derives the same content for the same title.
 */
#include "bench/StressOperation.h"

#include "store/NoteStore.h"

#include <QDateTime>
#include <QList>

namespace {

QByteArray field(const QString &text)
{
    // Percent-encoding turns tab into %09 and newline into %0A, so neither can appear raw in a
    // field.
    return text.toUtf8().toPercentEncoding();
}

QString unfield(const QByteArray &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// FNV-1a over the UTF-16 text: the same in every process, unlike qHash.
quint32 stableHash(const QString &text)
{
    // 2166136261 and 16777619 are the 32-bit FNV offset basis and prime.
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        // Each UTF-16 code unit is mixed in whole rather than byte by byte.
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

}

QByteArray StressOperation::encode() const
{
    switch (kind) {
    case Kind::Save:
        // Save writes category before title while Modify writes title first; decode reads each in
        // the same order.
        return "save\t" + field(category) + '\t' + field(title) + '\t' + QByteArray::number(savedAtMs);
    case Kind::Modify:
        return "modify\t" + field(title) + '\t' + field(category) + '\t' + field(newTitle);
    case Kind::Delete:
        return "delete\t" + field(title);
    case Kind::Rename:
        return "rename\t" + field(oldName) + '\t' + field(newName);
    case Kind::AddCategory:
        return "add\t" + field(category);
    }
    // Reached only for a value outside the enum; the empty line matches no name in decode and is
    // rejected.
    return {};
}

std::optional<StressOperation> StressOperation::decode(const QByteArray &line)
{
    // split always returns at least one element, even for an empty line, so first() has something
    // to read.
    const QList<QByteArray> parts = line.split('\t');
    StressOperation op;
    const QByteArray &name = parts.first();
    if (name == "save" && parts.size() == 4) {
        op.kind = Kind::Save;
        op.category = unfield(parts[1]);
        op.title = unfield(parts[2]);
        bool ok = false;
        // Any text that is not an integer rejects the whole line.
        op.savedAtMs = parts[3].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else if (name == "modify" && parts.size() == 4) {
        op.kind = Kind::Modify;
        op.title = unfield(parts[1]);
        op.category = unfield(parts[2]);
        op.newTitle = unfield(parts[3]);
    } else if (name == "delete" && parts.size() == 2) {
        op.kind = Kind::Delete;
        op.title = unfield(parts[1]);
    } else if (name == "rename" && parts.size() == 3) {
        op.kind = Kind::Rename;
        op.oldName = unfield(parts[1]);
        op.newName = unfield(parts[2]);
    } else if (name == "add" && parts.size() == 2) {
        op.kind = Kind::AddCategory;
        op.category = unfield(parts[1]);
    } else {
        return std::nullopt;
    }
    return op;
}

void StressOperation::perform(NoteStore &store) const
{
    switch (kind) {
    case Kind::Save:
        store.saveNewNote(category, QDateTime::fromMSecsSinceEpoch(savedAtMs), title, contentFor(title));
        return;
    case Kind::Modify:
    case Kind::Delete:
        // As the editor does: the note is read, and so known to be there,
        // before it becomes the one the command acts on.
        store.loadNote(NoteSource::Tree, title);
        store.noteTitle(NoteSource::Tree);
        store.makeCurrentNote(NoteSource::Tree);
        if (kind == Kind::Modify)
            store.saveChanges(category, newTitle, contentFor(newTitle));
        else
            store.deleteNote();
        // Runs after both the modify and the delete, ending the note made current above.
        store.endCurrentNote();
        return;
    case Kind::Rename:
        store.loadCategory(oldName);
        store.currentCategoryName();
        store.renameCategory(newName);
        return;
    case Kind::AddCategory:
        store.addCategory(category);
        return;
    }
}

QString StressOperation::contentFor(const QString &title)
{
    const quint32 hash = stableHash(title);
    // Lengths run from 0 to 5999; below 40 the content is empty, so about 40 hashes in 6000 give a
    // note with no content.
    const int length = int(hash % 6000);
    if (length < 40)
        return {};
    // Mixes non-ASCII text with %, _, both quote marks and CRLF, characters that SQL LIKE
    // patterns, string quoting and line endings treat specially.
    const QString line = QStringLiteral("内容 of “") + title + QStringLiteral("” 50%_'\"\r\n");
    QString content;
    content.reserve(length + line.size());
    // Whole lines are appended until the length is reached, so the result can overshoot by almost
    // one line: with length 100 and a 30-character line it holds 120; the reserve covers that.
    while (content.size() < length)
        content += line;
    return content;
}
