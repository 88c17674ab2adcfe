#include "tests/support/NoteFile.h"

#include "common/Failure.h"
#include "store/NoteStore.h"
#include "store/postgresql/PostgresqlEngine.h"
#include "widgets/WaitingCursor.h"

#include <QApplication>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString lostSentence = "与笔记数据库服务器的连接断开了，刚才的命令可能没有完成；下一个命令会重新连接。";
const QString refusedSentence = "连不上笔记数据库服务器；下一个命令会再试一次。";
const QString timeoutSentence = "笔记数据库服务器没能在限定的时间内做完这个命令，命令已撤销；下一个命令会再试一次。";
const QString lockSentence = "另一台电脑正在修改笔记，等它让出的时间到了，这个命令已撤销；下一个命令会再试一次。";

void failOnReport(const QString &message)
{
    ADD_FAILURE() << "reported: " << message.toStdString();
}

// The test database's address with connection parameters added, as a user
// would write them.
QString withParameters(const QString &location, const QString &parameters)
{
    return parameters.isEmpty() ? location : location + QLatin1Char('?') + parameters;
}

QString failureOf(const std::function<void()> &command)
{
    try {
        command();
    } catch (const Failure &failure) {
        return failure.message();
    }
    ADD_FAILURE() << "the command did not fail";
    return {};
}

void saveNote(NoteStore &store, const QString &title)
{
    store.saveNewNote("工作", QDateTime(QDate(2024, 5, 1), QTime(8, 30)), title, "");
}

// The server process of the program's connection: the one other client of
// the test's database.
pid_t serverProcessOfTheProgram(const NoteFile &file)
{
    const QList<QVariantList> rows =
        file.rows("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                  "AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
    EXPECT_EQ(rows.size(), 1);
    return rows.isEmpty() ? 0 : pid_t(rows[0][0].toInt());
}

TEST(ServerWaits, AStalledServerEndsTheCommandAndTheNextCommandConnectsAgain)
{
    NoteFile file;
    // A short statement timeout of the address: the program gives the
    // silent server that and five seconds.
    NoteStore store(&failOnReport, withParameters(file.location(), "options=-c%20statement_timeout%3D1s"));
    WaitingCursor cursor;
    QList<bool> reports;
    bool busyCursorShown = false;
    store.setWaitReport([&](bool waiting) {
        reports << waiting;
        cursor.report(waiting);
        busyCursorShown = busyCursorShown || (QApplication::overrideCursor()
                                              && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    saveNote(store, "之前");
    const pid_t server = serverProcessOfTheProgram(file);
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(server, SIGCONT); });

    EXPECT_EQ(failureOf([&] { saveNote(store, "停住时"); }),
              "笔记数据库服务器 6 秒没有答复，程序断开了连接，刚才的命令可能没有完成；下一个命令会重新连接。");
    EXPECT_FALSE(store.isConnected());
    EXPECT_TRUE(busyCursorShown);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_FALSE(reports.last());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ::kill(server, SIGCONT);
    saveNote(store, "之后");
    EXPECT_TRUE(store.isConnected());
    // The save the server had received when it stopped is there whole or
    // not at all.
    const QList<QVariantList> titles = file.rows("SELECT 标题 FROM 笔记 ORDER BY 编号");
    EXPECT_TRUE(titles == (QList<QVariantList>{{"之前"}, {"之后"}})
                || titles == (QList<QVariantList>{{"之前"}, {"停住时"}, {"之后"}}))
        << ::testing::PrintToString(titles);
}

TEST(ServerWaits, AnAddressThatNeverAnswersEndsTheStartWithAMessage)
{
    // A port that accepts connections and never answers them: the system
    // completes each connection in the queue of the listening socket.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    auto closeListener = qScopeGuard([&] { ::close(listener); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const QString location = QStringLiteral("postgresql://anna@127.0.0.1:%1/notes").arg(ntohs(address.sin_port));

    QStringList reported;
    NoteStore store([&](const QString &message) { reported << message; }, location);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(refusedSentence + "\n")) << reported[0].toStdString();
    EXPECT_TRUE(reported[0].contains("timeout expired")) << reported[0].toStdString();
    EXPECT_FALSE(store.isConnected());
}

struct WaitCase {
    const char *name;
    // The connection parameters of the address.
    QString parameters;
    QString message;
};

void PrintTo(const WaitCase &c, std::ostream *out)
{
    *out << c.name;
}

class LockedByAnotherComputer : public ::testing::TestWithParam<WaitCase> {};

// Another computer renames a category: it holds the lock on both tables.
// The save ends with the message, nothing of it is saved, and the next
// save, after the lock is gone, works on the same connection.
TEST_P(LockedByAnotherComputer, ASaveEndsWithTheMessageAndTheNextSaveWorks)
{
    NoteFile file;
    NoteStore store(&failOnReport, withParameters(file.location(), GetParam().parameters));
    EXPECT_EQ(store.noteCount(), 0);
    file.exec("BEGIN");
    file.exec("LOCK TABLE 类别, 笔记 IN SHARE ROW EXCLUSIVE MODE");
    EXPECT_EQ(failureOf([&] { saveNote(store, "等锁时"); }), GetParam().message);
    file.exec("COMMIT");
    EXPECT_TRUE(store.isConnected());
    saveNote(store, "之后");
    EXPECT_EQ(file.rows("SELECT 标题 FROM 笔记"), (QList<QVariantList>{{"之后"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Store, LockedByAnotherComputer,
    ::testing::Values(
        WaitCase{"TheProgramsTenSeconds", "", lockSentence + "\ncanceling statement due to lock timeout"},
        WaitCase{"TheAddresssLockTimeout", "options=-c%20lock_timeout%3D300ms",
                 lockSentence + "\ncanceling statement due to lock timeout"},
        WaitCase{"TheAddresssStatementTimeout", "options=-c%20lock_timeout%3D0%20-c%20statement_timeout%3D300ms",
                 timeoutSentence + "\ncanceling statement due to statement timeout"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ServerWaits, AServerShutDownBetweenCommandsIsSaidSoAndTheNextCommandConnectsAgain)
{
    NoteFile file;
    NoteStore store(&failOnReport);
    saveNote(store, "之前");
    file.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
              "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_TRUE(failureOf([&] { store.noteCount(); }).startsWith(lostSentence + "\n"));
    EXPECT_EQ(store.noteCount(), 1);
}

struct SettingCase {
    const char *name;
    QString parameters;
    QString synchronousCommit;
};

void PrintTo(const SettingCase &c, std::ostream *out)
{
    *out << c.name;
}

class DurableCommits : public ::testing::TestWithParam<SettingCase> {};

// The test cluster runs with synchronous_commit off: the program's own
// session commits durably all the same, and keeps a stronger setting.
TEST_P(DurableCommits, TheProgramsSessionWaitsForTheCommitToReachTheDisk)
{
    NoteFile file;
    ASSERT_EQ(file.scalar("SHOW synchronous_commit").toString(), "off");
    PostgresqlEngine engine(withParameters(file.location(), GetParam().parameters));
    const std::unique_ptr<RowCursor> setting = engine.select("SHOW synchronous_commit", {});
    ASSERT_TRUE(setting->next());
    EXPECT_EQ(setting->value(0).toString(), GetParam().synchronousCommit);
}

INSTANTIATE_TEST_SUITE_P(
    Store, DurableCommits,
    ::testing::Values(SettingCase{"ServerDefault", "", "on"},
                      SettingCase{"TurnedOffInTheAddress", "options=-c%20synchronous_commit%3Doff", "on"},
                      SettingCase{"StrongerInTheAddress", "options=-c%20synchronous_commit%3Dremote_apply",
                                  "remote_apply"}),
    [](const auto &info) { return std::string(info.param.name); });

}
