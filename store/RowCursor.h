#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>

// The rows of one select, read one after the other through the engine's own
// interface. QSqlQuery has the engine convert every text to UTF-16 and
// copies each row into a cache of variants before it is read; the main tree
// reads 100,000 titles per reload, and here each value is decoded once, as
// the reader takes it. Values read as QSqlQuery reads them (numbers as
// numbers, text as QString, no value as a null QVariant), and every failure
// carries the engine's message.
class RowCursor {
public:
    virtual ~RowCursor() = default;

    // Moves to the next row; false after the last.
    virtual bool next() = 0;
    virtual qint64 integer(int column) const = 0;
    virtual QVariant value(int column) const = 0;
    // What value(column) reads as text, in UTF-8, without making a string
    // of it: in place, good until the next row. None for no value.
    virtual std::optional<QByteArrayView> text(int column) = 0;

    // A text decoded from the engine's UTF-8: the decoder makes room for one
    // character per byte, and a long Chinese text would keep three times the
    // room it needs.
    static QString decoded(const char *utf8, qsizetype bytes)
    {
        QString text = QString::fromUtf8(utf8, bytes);
        if (text.size() > squeezedLength)
            text.squeeze();
        return text;
    }

private:
    // Shorter texts keep their room: giving it back costs a copy.
    static constexpr qsizetype squeezedLength = 4096;
};
