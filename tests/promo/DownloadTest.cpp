/*
 * Tests downloadFile, which fetches an address into a destination file within DownloadLimits, and
 * fetchSettingsFile, which fetches a product's file from the maker site into the program's
 * directory. DownloadTest serves every request from a LocalHttpServer and clears proxy variables
 * once per suite. Before each test it writes OldContent to the destination, so a failure can be
 * checked as leaving that content and no other file beside it. The success and failure tables hold
 * prepare functions that set up the server and return the address to fetch. FetchSettingsFileTest
 * sends requests through a local server set as the http proxy, and it restores the real settings
 * file afterwards.
 */
#include "tests/support/LocalHttpServer.h"

#include "promo/Download.h"
#include "promo/PromotionSite.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Short enough that a stalled server costs the suite a second or two.
constexpr DownloadLimits TestLimits{.maxBytes = 1000, .connectSeconds = 5, .stallSeconds = 1,
                                    .maxRedirects = 5};

// Seeded before every DownloadTest case; a failed download must leave exactly these bytes.
const QByteArray OldContent = "[kovadupath]\r\nfname1=61CDD6\r\n";

QByteArray bodyOf(qsizetype size)
{
    return QByteArray(size, 'x');
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", which never equals an expected body, not
    // even an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Proxy settings of the environment must not lead the requests elsewhere.
class DownloadTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        qunsetenv("all_proxy");
        qunsetenv("ALL_PROXY");
        qputenv("no_proxy", "127.0.0.1");
    }

    void SetUp() override
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(OldContent);
    }

    QString path() const { return m_dir.filePath(QStringLiteral("SetConfig.ini")); }
    // The destination, and no temporary file left beside it.
    QStringList filesInDirectory() const
    {
        // Hidden files are listed too, so a leftover hidden temporary file would fail the
        // comparison.
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    }

    LocalHttpServer m_server;
    QTemporaryDir m_dir;
};

struct DownloadCase {
    const char *name;
    // Sets up the server and gives the address to fetch.
    std::function<QString(LocalHttpServer &)> prepare;
    // Failure cases leave this at 0, since nothing is stored for them.
    qsizetype storedBytes = 0; // of the body, all "x", on success
};

void PrintTo(const DownloadCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace

TEST_F(DownloadTest, SuccessReplacesTheFile)
{
    const QByteArray body = "[kovadulink]\r\nfname1=D64E\r\n";
    m_server.serve("/kovadu.rar", 200, body);
    EXPECT_TRUE(downloadFile(m_server.url("/kovadu.rar"), path()));
    EXPECT_EQ(contentOf(path()), body);
    // Only the destination remains, with no temporary file left from the replacement.
    EXPECT_EQ(filesInDirectory(), QStringList{QStringLiteral("SetConfig.ini")});
}

TEST_F(DownloadTest, SuccessCreatesAMissingFile)
{
    const QString fresh = m_dir.filePath(QStringLiteral("fname1.gif"));
    m_server.serve("/1.gif", 200, "GIF89a");
    EXPECT_TRUE(downloadFile(m_server.url("/1.gif"), fresh));
    EXPECT_EQ(contentOf(fresh), QByteArray("GIF89a"));
}

TEST_F(DownloadTest, DefaultCapTakesOneMebibyteAndNoMore)
{
    // The false flag is the one the BodyEndedByClosing case uses. Here it tests the default cap of
    // exactly 1048576 bytes.
    m_server.serve("/full", 200, bodyOf(1024 * 1024), false);
    m_server.serve("/over", 200, bodyOf(1024 * 1024 + 1), false);
    // The oversize fetch runs first: it must leave the old file, and the exact-size fetch must
    // then replace it.
    EXPECT_FALSE(downloadFile(m_server.url("/over"), path()));
    EXPECT_EQ(contentOf(path()), OldContent);
    EXPECT_TRUE(downloadFile(m_server.url("/full"), path()));
    EXPECT_EQ(contentOf(path()).size(), 1024 * 1024);
}

// A server that keeps sending, too fast ever to count as stalled but too
// slowly ever to finish, is cut off at the deadline: the transfer failed
// and the old file stays, with nothing left beside it.
TEST_F(DownloadTest, ATransferStillRunningAtTheDeadlineFailsAndKeepsTheOldFile)
{
    // Without a deadline given, the other limits are the defaults, and the 1500 ms deadline ends
    // the transfer.
    m_server.trickle("/kovadu.rar", bodyOf(100));
    EXPECT_FALSE(downloadFile(m_server.url("/kovadu.rar"), path(),
                              DownloadLimits{.deadline = QDeadlineTimer(1500)}));
    // Exactly one request was made: the transfer started and was then cut off.
    EXPECT_EQ(m_server.requestTargets(), QList<QByteArray>{"/kovadu.rar"});
    EXPECT_EQ(contentOf(path()), OldContent);
    EXPECT_EQ(filesInDirectory(), QStringList{QStringLiteral("SetConfig.ini")});
}

TEST_F(DownloadTest, PastTheDeadlineNothingIsRequested)
{
    m_server.serve("/kovadu.rar", 200, "x");
    // A deadline of 0 ms has already expired, so not even one request reaches the server.
    EXPECT_FALSE(downloadFile(m_server.url("/kovadu.rar"), path(),
                              DownloadLimits{.deadline = QDeadlineTimer(0)}));
    EXPECT_EQ(m_server.requestTargets(), QList<QByteArray>());
    EXPECT_EQ(contentOf(path()), OldContent);
}

TEST_F(DownloadTest, ATransferEndingBeforeTheDeadlineSucceeds)
{
    m_server.serve("/kovadu.rar", 200, bodyOf(10));
    EXPECT_TRUE(downloadFile(m_server.url("/kovadu.rar"), path(),
                             DownloadLimits{.deadline = QDeadlineTimer(promotionDownloadTime)}));
    EXPECT_EQ(contentOf(path()), bodyOf(10));
}

TEST_F(DownloadTest, UnwritableDirectoryFails)
{
    m_server.serve("/kovadu.rar", 200, "x");
    // A missing parent directory leaves nowhere to write, so the download reports false.
    EXPECT_FALSE(downloadFile(m_server.url("/kovadu.rar"),
                              m_dir.filePath(QStringLiteral("missing/SetConfig.ini"))));
}

class DownloadSuccessCases : public DownloadTest,
                             public testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadSuccessCases, StoresTheBody)
{
    // Each prepare function sets up the server and returns the address that the download fetches
    // under TestLimits.
    EXPECT_TRUE(downloadFile(GetParam().prepare(m_server), path(), TestLimits));
    EXPECT_EQ(contentOf(path()), bodyOf(GetParam().storedBytes));
    EXPECT_EQ(filesInDirectory(), QStringList{QStringLiteral("SetConfig.ini")});
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadSuccessCases,
    testing::Values(
        DownloadCase{"AnnouncedLength",
                     [](LocalHttpServer &s) {
                         s.serve("/f", 200, bodyOf(10));
                         return s.url("/f");
                     },
                     10},
        DownloadCase{"BodyEndedByClosing",
                     [](LocalHttpServer &s) {
                         s.serve("/f", 200, bodyOf(10), false);
                         return s.url("/f");
                     },
                     10},
        DownloadCase{"ExactlyTheCap",
                     [](LocalHttpServer &s) {
                         // A body of exactly maxBytes (1000) is accepted; one byte more fails in
                         // the table below.
                         s.serve("/f", 200, bodyOf(TestLimits.maxBytes), false);
                         return s.url("/f");
                     },
                     TestLimits.maxBytes},
        DownloadCase{"EmptyBody",
                     [](LocalHttpServer &s) {
                         // An empty body still succeeds and leaves an empty file, since bodyOf(0)
                         // is empty.
                         s.serve("/f", 200, {});
                         return s.url("/f");
                     },
                     0},
        DownloadCase{"AfterRedirects",
                     [](LocalHttpServer &s) {
                         // The first hop is an absolute address and the second a relative path;
                         // two hops stay within maxRedirects of 5.
                         s.redirect("/a", s.url("/b").toUtf8());
                         s.redirect("/b", "/f");
                         s.serve("/f", 200, bodyOf(10));
                         return s.url("/a");
                     },
                     10}),
    [](const testing::TestParamInfo<DownloadCase> &info) { return info.param.name; });

class DownloadFailureCases : public DownloadTest,
                             public testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadFailureCases, GivesFalseAndKeepsTheOldFile)
{
    EXPECT_FALSE(downloadFile(GetParam().prepare(m_server), path(), TestLimits));
    EXPECT_EQ(contentOf(path()), OldContent);
    EXPECT_EQ(filesInDirectory(), QStringList{QStringLiteral("SetConfig.ini")});
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFailureCases,
    testing::Values(
        DownloadCase{"EmptyAddress", [](LocalHttpServer &) { return QString(); }},
        DownloadCase{"NotFound", [](LocalHttpServer &s) { return s.url("/kovadu.rar"); }},
        DownloadCase{"ServerError",
                     [](LocalHttpServer &s) {
                         s.serve("/f", 500, "broken");
                         return s.url("/f");
                     }},
        DownloadCase{"RedirectWithoutLocation",
                     [](LocalHttpServer &s) {
                         // A 302 without a Location header is a failure, not an empty success.
                         s.serve("/f", 302, {});
                         return s.url("/f");
                     }},
        DownloadCase{"RefusedPort",
                     [](LocalHttpServer &) {
                         return QStringLiteral("http://127.0.0.1:%1/f").arg(refusedLocalPort());
                     }},
        DownloadCase{"StallBeforeReply",
                     [](LocalHttpServer &s) {
                         // Relies on stallSeconds being 1 to give up quickly.
                         s.stallBeforeReply("/f");
                         return s.url("/f");
                     }},
        DownloadCase{"StallInTheBody",
                     [](LocalHttpServer &s) {
                         s.stallAfterPart("/f", bodyOf(100), 1);
                         return s.url("/f");
                     }},
        DownloadCase{"AnnouncedBodyOverTheCap",
                     [](LocalHttpServer &s) {
                         // 1001 bytes, one over the cap, with the length announced in advance and
                         // then without it.
                         s.serve("/f", 200, bodyOf(TestLimits.maxBytes + 1));
                         return s.url("/f");
                     }},
        DownloadCase{"UnannouncedBodyOverTheCap",
                     [](LocalHttpServer &s) {
                         s.serve("/f", 200, bodyOf(TestLimits.maxBytes + 1), false);
                         return s.url("/f");
                     }},
        DownloadCase{"RedirectToAFile",
                     [](LocalHttpServer &s) {
                         // A redirect may not leave http for a local file.
                         s.redirect("/f", "file:///etc/passwd");
                         return s.url("/f");
                     }},
        DownloadCase{"RedirectLoop",
                     [](LocalHttpServer &s) {
                         // A self-redirect repeats until it passes maxRedirects.
                         s.redirect("/f", "/f");
                         return s.url("/f");
                     }},
        DownloadCase{"RedirectToNotFound",
                     [](LocalHttpServer &s) {
                         s.redirect("/f", "/gone");
                         return s.url("/f");
                     }},
        DownloadCase{"FileAddress",
                     [](LocalHttpServer &) { return QStringLiteral("file:///etc/passwd"); }},
        DownloadCase{"FtpAddress",
                     [](LocalHttpServer &s) {
                         // Only http addresses are fetched; an ftp address fails without any ftp
                         // server behind it.
                         return QStringLiteral("ftp://127.0.0.1:%1/f").arg(s.port());
                     }}),
    [](const testing::TestParamInfo<DownloadCase> &info) { return info.param.name; });

// The settings file comes from the web site, which the test stands in for as
// the proxy every request goes through.
class FetchSettingsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The local server can only act as a proxy for plain http, so other sites skip the whole
        // suite.
        if (!makerSiteBaseUrl().startsWith(QStringLiteral("http://")))
            GTEST_SKIP() << "only a plain http site can be reached through the test proxy";
        qunsetenv("no_proxy");
        // Cleared so that no exclusion list sends the maker site's requests past the proxy each
        // test sets.
        qunsetenv("NO_PROXY");
        // ctest runs these tests in parallel processes that share the
        // program's directory: one at a time holds its settings file.
        m_lock.lock();
        // A file missing at the start leaves m_saved null, so TearDown removes the file instead of
        // rewriting it.
        m_saved = QFile::exists(m_local) ? contentOf(m_local) : QByteArray();
        QFile file(m_local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(OldContent);
    }
    void TearDown() override
    {
        // Cleared so the proxy a test set does not carry over to later tests in the process.
        qunsetenv("http_proxy");
        if (m_saved.isNull()) {
            QFile::remove(m_local);
        } else {
            QFile file(m_local);
            if (file.open(QIODevice::WriteOnly))
                file.write(m_saved);
        }
    }

    const QString m_local = appDirectory() + QStringLiteral("SetConfig.ini");
    // The name comes from a hash of the program's directory, so processes sharing that directory
    // share the lock.
    QLockFile m_lock{QDir::temp().filePath(QStringLiteral("quorvane-promo-%1.lock").arg(qHash(appDirectory())))};
    QByteArray m_saved;
};

TEST_F(FetchSettingsFileTest, StoresTheProductsFileAsSetConfig)
{
    LocalHttpServer site;
    // A request through a proxy names the full address as its target, so the site serves the body
    // under that full address.
    const QByteArray remote = (makerSiteBaseUrl() + QStringLiteral("kovadu.rar")).toUtf8();
    const QByteArray body = "[kovadupath]\r\nfname1=D64E\r\n";
    site.serve(remote, 200, body);
    qputenv("http_proxy", site.url("").toUtf8());

    EXPECT_TRUE(fetchSettingsFile(QStringLiteral("kovadu"), QDeadlineTimer(promotionDownloadTime)));
    // Exactly one request, for the base address followed by the product name and ".rar".
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>{remote});
    EXPECT_EQ(contentOf(m_local), body);
}

TEST_F(FetchSettingsFileTest, WithoutNetworkKeepsTheOldFile)
{
    // The proxy port refuses connections, which stands for no network at all.
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(refusedLocalPort()).toUtf8());
    EXPECT_FALSE(fetchSettingsFile(QStringLiteral("kovadu"), QDeadlineTimer(promotionDownloadTime)));
    EXPECT_EQ(contentOf(m_local), OldContent);
}

TEST_F(FetchSettingsFileTest, MissingRemoteFileKeepsTheOldFile)
{
    LocalHttpServer site;
    qputenv("http_proxy", site.url("").toUtf8());
    EXPECT_FALSE(fetchSettingsFile(QStringLiteral("other"), QDeadlineTimer(promotionDownloadTime)));
    EXPECT_EQ(site.requestTargets(),
              QList<QByteArray>{(makerSiteBaseUrl() + QStringLiteral("other.rar")).toUtf8()});
    EXPECT_EQ(contentOf(m_local), OldContent);
}
