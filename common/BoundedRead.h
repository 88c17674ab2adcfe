#pragma once

#include <QByteArray>
#include <QIODevice>

// The rest of `device`, but never more than `limit` + 1 bytes, so that the
// caller can tell a content over its limit. Read a block at a time: asking
// QIODevice::read for the limit at once reserves all of it up front.
inline QByteArray readAtMost(QIODevice &device, qint64 limit)
{
    constexpr qint64 BlockBytes = 64 * 1024;
    QByteArray content;
    while (content.size() <= limit) {
        const QByteArray block = device.read(qMin(BlockBytes, limit + 1 - content.size()));
        if (block.isEmpty())
            break;
        content += block;
    }
    return content;
}
