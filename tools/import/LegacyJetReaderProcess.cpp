#include "tools/import/LegacyJetReaderProcess.h"

#include "common/Failure.h"
#include "tools/import/LegacyRowStream.h"

#include <QFileInfo>

#include <csignal>

namespace {

const QString ReaderHelper = QStringLiteral("quorvane-jet-reader");

// libmdb reads a page at a time and keeps little; the largest note is held
// a few times over while it is decoded.
ProcessLimits readerLimits(const QString &path)
{
    const qint64 mebibytes = QFileInfo(path).size() / (1024 * 1024);
    return ProcessLimits{.memoryBytes = 2048LL * 1024 * 1024,
                         .cpuTime = std::chrono::seconds(60 + mebibytes),
                         .clockTime = std::chrono::milliseconds(-1)};
}

// However long a table takes, rows keep coming; a reader silent this long
// has stopped.
constexpr int SilenceMilliseconds = 60000;

QString damaged(const QString &path, const QString &detail)
{
    return QStringLiteral("“%1”已损坏或不完整（%2），无法从中导入笔记。").arg(path, detail);
}

} // namespace

LegacyJetReaderProcess::LegacyJetReaderProcess(const QString &path)
    : m_path(path), m_reader(ReaderHelper, {path}, readerLimits(path))
{
    if (!m_reader.start())
        throw Failure(QStringLiteral("找不到读取 Windows 版笔记文件的辅助程序 %1，安装不完整。").arg(ReaderHelper));
    m_reader.process().closeWriteChannel();
    m_in.setDevice(&m_reader.process());
    const Message opened = nextMessage();
    if (opened.kind != quint8(LegacyRowMessage::Opened))
        failEnded();
    m_storedCategoryRows = opened.storedCategoryRows;
    m_storedNoteRows = opened.storedNoteRows;
}

bool LegacyJetReaderProcess::next(QVariantList &row)
{
    Message message = nextMessage();
    if (m_tablesEnded < 2 && message.kind == quint8(LegacyRowMessage::Row)) {
        row = std::move(message.row);
        return true;
    }
    if (m_tablesEnded < 2 && message.kind == quint8(LegacyRowMessage::TableEnd)) {
        ++m_tablesEnded;
        return false;
    }
    failEnded();
}

LegacyJetReaderProcess::Message LegacyJetReaderProcess::nextMessage()
{
    QProcess &reader = m_reader.process();
    for (;;) {
        m_in.startTransaction();
        Message message;
        QString failure;
        m_in >> message.kind;
        switch (LegacyRowMessage(message.kind)) {
        case LegacyRowMessage::Opened:
            m_in >> message.storedCategoryRows >> message.storedNoteRows;
            break;
        case LegacyRowMessage::Row:
            m_in >> message.row;
            break;
        case LegacyRowMessage::TableEnd:
            break;
        case LegacyRowMessage::Failed:
            m_in >> failure;
            break;
        }
        if (m_in.commitTransaction()) {
            if (message.kind == quint8(LegacyRowMessage::Failed))
                throw Failure(failure);
            return message;
        }
        if (m_in.status() != QDataStream::ReadPastEnd)
            failEnded();
        // The message is not all there yet: wait for the rest.
        const qint64 had = reader.bytesAvailable();
        if (!reader.waitForReadyRead(SilenceMilliseconds) && reader.bytesAvailable() <= had) {
            if (reader.state() != QProcess::NotRunning)
                throw Failure(damaged(m_path, QStringLiteral("读取用时过长")));
            failEnded();
        }
    }
}

void LegacyJetReaderProcess::failEnded()
{
    const ContainedProcess::End end = m_reader.finish(std::chrono::milliseconds(SilenceMilliseconds));
    const bool outOfTime = end == ContainedProcess::End::TimedOut
        || (end == ContainedProcess::End::Crashed
            && (m_reader.signal() == SIGXCPU || m_reader.signal() == SIGKILL));
    throw Failure(damaged(m_path, outOfTime ? QStringLiteral("读取用时过长")
                                            : QStringLiteral("读取时出错，读取程序异常终止")));
}
