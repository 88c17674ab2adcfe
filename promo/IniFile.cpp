#include "promo/IniFile.h"

#include "common/Failure.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <optional>

namespace {

struct Line {
    QByteArray text;    // without its line ending
    QByteArray ending;  // "\r\n", "\n" or empty for a last line without one
};

QList<Line> splitLines(const QByteArray &content)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf('\n', start);
        if (newline < 0) {
            lines.append({content.mid(start), {}});
            break;
        }
        const bool crlf = newline > start && content[newline - 1] == '\r';
        const qsizetype textEnd = crlf ? newline - 1 : newline;
        lines.append({content.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    return lines;
}

QByteArray trimmed(const QByteArray &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// Names compare with ASCII letters folded, as the profile functions compare
// them; both bytes of a double-byte character are compared as they are, so
// that a trail byte in the letter range is not folded.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x81 && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (fold(x) != fold(y))
            return false;
    }
    return true;
}

// The name of a section header line, or nothing for any other line.
std::optional<QByteArray> sectionName(const QByteArray &text)
{
    const QByteArray line = trimmed(text);
    if (!line.startsWith('['))
        return std::nullopt;
    const qsizetype close = line.lastIndexOf(']');
    return trimmed(close > 0 ? line.mid(1, close - 1) : line.mid(1));
}

struct Entry {
    QByteArray key;
    QByteArray value;
};

// The key and value of a "key=value" line; comments and lines without "="
// are no entries.
std::optional<Entry> entryOf(const QByteArray &text)
{
    const QByteArray line = trimmed(text);
    if (line.startsWith(';'))
        return std::nullopt;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    return Entry{trimmed(line.left(equals)), trimmed(line.mid(equals + 1))};
}

// Where a section and one of its keys lie among the lines.
struct Location {
    qsizetype header = -1;      // the section's header line, -1 when absent
    qsizetype entry = -1;       // the key's line, -1 when absent
    qsizetype lastContent = -1; // the section's last non-blank line
};

Location locate(const QList<Line> &lines, const QByteArray &section, const QByteArray &key)
{
    Location found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i].text);
        if (found.header >= 0) {
            if (name)
                break;
            if (!trimmed(lines[i].text).isEmpty())
                found.lastContent = i;
            const auto entry = entryOf(lines[i].text);
            if (found.entry < 0 && entry && sameName(entry->key, key))
                found.entry = i;
        } else if (name && sameName(*name, section)) {
            found.header = i;
            found.lastContent = i;
        }
    }
    return found;
}

// A value enclosed in a matching pair of quotes is read without them.
QByteArray unquoted(const QByteArray &value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

QByteArray IniFile::readValue(const QByteArray &section, const QByteArray &key) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<Line> lines = splitLines(file.readAll());
    const Location found = locate(lines, section, key);
    if (found.entry < 0)
        return {};
    return unquoted(entryOf(lines[found.entry].text)->value).left(MaxValueLength);
}

void IniFile::writeValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const Failure failure(QStringLiteral("Unable to write to %1").arg(m_path));

    QByteArray content;
    QFile existing(m_path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw failure;
        content = existing.readAll();
        existing.close();
    }

    QList<Line> lines = splitLines(content);
    // New lines follow the file's own line endings; a new file gets the
    // Windows ones, the format's home.
    const QByteArray ending = !lines.isEmpty() && !lines.front().ending.isEmpty()
        ? lines.front().ending
        : QByteArray("\r\n");

    const Location found = locate(lines, section, key);
    if (found.entry >= 0) {
        lines[found.entry].text = entryOf(lines[found.entry].text)->key + '=' + value;
    } else if (found.header >= 0) {
        Line &previous = lines[found.lastContent];
        if (previous.ending.isEmpty())
            previous.ending = ending;
        lines.insert(found.lastContent + 1, {key + '=' + value, ending});
    } else {
        if (!lines.isEmpty() && lines.back().ending.isEmpty())
            lines.back().ending = ending;
        lines.append({'[' + section + ']', ending});
        lines.append({key + '=' + value, ending});
    }

    QByteArray updated;
    for (const Line &line : lines)
        updated += line.text + line.ending;

    // Replaced in one step, so that a reader never sees half a file; a file
    // that may be written in a directory that may not is written in place.
    QSaveFile file(m_path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(updated) != updated.size()
        || !file.commit())
        throw failure;
}
