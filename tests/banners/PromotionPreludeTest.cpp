// The promotion prelude with which every reload of the real main window
// begins: the settings file fetched from the web site (a server on
// 127.0.0.1 standing in as the proxy every request goes through), then the
// banners, until one reload has filled both.
#include "tests/banners/BannerFiles.h"
#include "tests/banners/OpenedLinks.h"
#include "tests/banners/PlaceholderCheck.h"
#include "tests/support/BannerDownloads.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/BannerImage.h"
#include "app/ProgramWindows.h"
#include "promo/PromotionPrelude.h"
#include "promo/PromotionSite.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// Banner targets from the settings; the tests compare them with BannerImage::url() to see which
// entry a banner took.
const QString TopLink = QStringLiteral("https://www.quorvane.example/top");
const QString BottomLink = QStringLiteral("https://www.quorvane.example/bottom");

// Builds a solid RGB32 picture of the given colour. Any text is white, 22 px, starting 12 px in
// and centred vertically. This leaves pixel (0,0) the fill colour, so the tests read (0,0) to tell
// which picture a banner loaded.
QImage banner(QSize size, QColor colour, const QString &text = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (!text.isEmpty()) {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(22);
        painter.setFont(font);
        painter.drawText(image.rect().adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return image;
}

bool sameColours(const QImage &a, const QImage &b)
{
    // Both pictures are converted to the same format first, so a picture decoded into another
    // pixel format still compares equal when its colours match.
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Runs each reload through a local server that acts both as the proxy and as the host of the
// pictures. Members are built in declaration order and destroyed in reverse, so the server
// outlives the windows.
class PromotionPrelude : public testing::Test {
protected:
    void SetUp() override
    {
        // Requests reach the site only through the http_proxy variable, which is why a site
        // address that is not plain http skips the test.
        if (!makerSiteBaseUrl().startsWith(QStringLiteral("http://")))
            GTEST_SKIP() << "only a plain http site can be reached through the test proxy";
        // The server is the proxy for the site's settings, and no_proxy makes requests for the
        // server's own picture addresses go straight to it.
        qputenv("http_proxy", site.url("").toUtf8());
        qputenv("no_proxy", "127.0.0.1");
    }
    void TearDown() override
    {
        // The window and its downloads go before the environment changes and before the server
        // member is destroyed.
        windows.reset();
        // The proxy is pointed at port 1 of the loopback address rather than left at this
        // fixture's server, which stops with the fixture.
        qputenv("http_proxy", "http://127.0.0.1:1");
        qunsetenv("no_proxy");
    }

    QByteArray settingsTarget() const
    {
        // Requests through a proxy carry the absolute address in the request line. The server
        // therefore records the settings request as this full URL, while direct picture requests
        // show as paths such as "/top.bmp".
        return (makerSiteBaseUrl() + QStringLiteral("kovadu.rar")).toUtf8();
    }
    void serveSettings(const QList<BannerSetting> &entries)
    {
        site.serve(settingsTarget(), 200, settingsFileText(entries));
    }
    qsizetype requestsFor(const QByteArray &target) const
    {
        // requestTargets holds one entry per request, so the count is how many times the target
        // was asked for.
        return site.requestTargets().count(target);
    }

    // A fatal assertion inside this helper returns only from the helper, so a test that calls it
    // goes on running after a failure.
    void showWindow()
    {
        // A fresh ProgramWindows starts the first reload. bannersSettled then waits until that
        // reload's downloads have ended.
        windows = std::make_unique<ProgramWindows>();
        windows->mainWindow.resize(996, 642);
        windows->mainWindow.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(bannersSettled(windows->mainWindow));
    }
    void pressRefresh()
    {
        QTest::mouseClick(windows->mainWindow.findChild<QToolButton *>("refreshButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(bannersSettled(windows->mainWindow));
    }
    int bannerLoadCount() const { return windows->mainWindow.promotionPrelude().bannerLoadCount(); }
    // The name must be an existing BannerImage child; findChild's result is dereferenced as is.
    BannerImage &img(const char *name) { return *windows->mainWindow.findChild<BannerImage *>(name); }
    QString statusText() { return windows->mainWindow.findChild<QLabel *>("noteCountPanel")->text(); }

    NoteFile notes;
    ScriptedPrompts prompts;
    ProgramDirectoryFiles files;
    LocalHttpServer site;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_F(PromotionPrelude, TheFirstReloadFillsBothBannersAndLaterOnesOnlyFetchTheSettings)
{
    const QImage top = banner(QSize(196, 54), Qt::darkBlue);
    site.serve("/top.bmp", 200, bitmapFile(top));
    // The bottom picture's pixel (0,0) comes out green, which is what the later check relies on.
    site.serve("/bottom.gif", 200, gifFile(QSize(2, 1), {{2, 2}}));
    serveSettings({{"fname1", site.url("/top.bmp"), TopLink},
                   {"fname2", site.url("/bottom.gif"), BottomLink}});

    showWindow();

    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_EQ(bannerLoadCount(), 1);
    // A reload first fetches the settings and then the pictures in settings order, top before
    // bottom.
    EXPECT_EQ(site.requestTargets(), (QList<QByteArray>{settingsTarget(), "/top.bmp", "/bottom.gif"}));
    EXPECT_TRUE(sameColours(img("topBanner").picture(), top));
    EXPECT_EQ(img("topBanner").url(), TopLink);
    EXPECT_EQ(img("bottomBanner").picture().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(img("bottomBanner").url(), BottomLink);
    // The bottom banner has a height of 48 after loading.
    EXPECT_EQ(img("bottomBanner").height(), 48);
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));

    // New settings and pictures on the site: fetched, but the banners stay.
    const QByteArray later = settingsFileText({{"fname1", site.url("/new.bmp"), "https://elsewhere.example/"}});
    // New settings and a new picture are served, and two reloads follow.
    site.serve(settingsTarget(), 200, later);
    site.serve("/new.bmp", 200, bitmapFile(banner(QSize(10, 10), Qt::yellow)));
    pressRefresh();
    pressRefresh();

    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_EQ(bannerLoadCount(), 1);
    // One settings request per reload: 1 at showing plus 2 refreshes gives 3. With the two
    // pictures that makes 5 requests in all, so /new.bmp is never fetched once both banners are
    // filled.
    EXPECT_EQ(requestsFor(settingsTarget()), 3);
    EXPECT_EQ(site.requestTargets().size(), 5);
    // The newest settings are still saved to SetConfig.ini even though the banners keep their
    // pictures.
    EXPECT_EQ(ProgramDirectoryFiles::read("SetConfig.ini"), later);
    EXPECT_TRUE(sameColours(img("topBanner").picture(), top));
    EXPECT_EQ(img("topBanner").url(), TopLink);
}

TEST_F(PromotionPrelude, APictureThatCannotLoadIsReportedAndTheReloadGoesOnUntilBothLoad)
{
    // The png and jpg bodies are not pictures; their extensions alone make them fail with a
    // prompt.
    site.serve("/top.png", 200, "png");
    site.serve("/top.jpg", 200, "jpg");
    site.serve("/top.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::blue)));
    site.serve("/bottom.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::red)));
    serveSettings({{"fname1", site.url("/top.png"), TopLink},
                   {"fname2", site.url("/bottom.bmp"), BottomLink}});

    showWindow();

    EXPECT_EQ(prompts.texts(), QStringList{"Unknown picture file extension (.png)"});
    // With one banner failed, the load count stays 0, so the next reload fetches pictures again.
    EXPECT_EQ(bannerLoadCount(), 0);
    EXPECT_TRUE(img("topBanner").picture().isNull());
    EXPECT_EQ(requestsFor("/bottom.bmp"), 1);
    EXPECT_EQ(img("bottomBanner").picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));

    serveSettings({{"fname1", site.url("/top.jpg"), TopLink},
                   {"fname2", site.url("/bottom.bmp"), BottomLink}});
    prompts.clear();
    pressRefresh();

    EXPECT_EQ(prompts.texts(), QStringList{"Unknown picture file extension (.jpg)"});
    EXPECT_EQ(bannerLoadCount(), 0);
    EXPECT_EQ(requestsFor("/top.jpg"), 1);
    // The bottom picture is fetched on every reload until both load: once at showing, then again
    // here.
    EXPECT_EQ(requestsFor("/bottom.bmp"), 2);

    serveSettings({{"fname1", site.url("/top.bmp"), TopLink},
                   {"fname2", site.url("/bottom.bmp"), BottomLink}});
    prompts.clear();
    pressRefresh();

    EXPECT_EQ(prompts.texts(), QStringList());
    // The third reload loads both banners and the count reaches 1.
    EXPECT_EQ(bannerLoadCount(), 1);
    EXPECT_EQ(img("topBanner").picture().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(img("bottomBanner").picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));
}

TEST_F(PromotionPrelude, WithoutSettingsBothBannersShowThePlaceholderLinkedToTheSite)
{
    // Links the banners open are recorded in opened.links.
    OpenedLinks opened;

    showWindow();

    // Nothing is served for the settings target, yet it is asked for once and the reload still
    // counts as loaded.
    EXPECT_EQ(requestsFor(settingsTarget()), 1);
    EXPECT_EQ(bannerLoadCount(), 1);
    for (const char *name : {"topBanner", "bottomBanner"}) {
        EXPECT_TRUE(isPlaceholder(img(name).picture(), img(name).size())) << name;
        EXPECT_EQ(img(name).url(), makerSiteBaseUrl()) << name;
        // A click inside the banner opens its link; both banners open the site's base address.
        QTest::mouseClick(&img(name), Qt::LeftButton, {}, QPoint(30, 20));
    }
    EXPECT_EQ(opened.links, (QStringList{makerSiteBaseUrl(), makerSiteBaseUrl()}));
    // No settings file and no picture were written beside the program.
    EXPECT_EQ(ProgramDirectoryFiles::names(), QStringList());
}

TEST_F(PromotionPrelude, OneBannerWithAPictureAndOneWithThePlaceholder)
{
    site.serve("/bottom.bmp", 200,
               bitmapFile(banner(QSize(760, 48), QColor(0, 110, 180), QStringLiteral("Quorvane 笔记 · 新版上线"))));
    // Only the fname2 entry is given, so the top banner falls back to the placeholder.
    serveSettings({{"fname2", site.url("/bottom.bmp"), BottomLink}});

    showWindow();

    EXPECT_TRUE(isPlaceholder(img("topBanner").picture(), img("topBanner").size()));
    EXPECT_EQ(img("bottomBanner").picture().pixelColor(0, 0), QColor(0, 110, 180));
    EXPECT_EQ(img("bottomBanner").url(), BottomLink);
    // A screenshot of the window is saved into the notes directory.
    EXPECT_TRUE(windows->mainWindow.grab().save(QDir(notes.dir()).filePath("banners.png")));
}

// A banner of a Chinese program holds Chinese text; its metafile is drawn
// and the reload goes on to the count.
TEST_F(PromotionPrelude, AMetafileWithChineseTextShowsInItsBanner)
{
    site.serve("/top.wmf", 200,
               windowsMetafileWithText("R&D \xD6\xD0\xCE\xC4\xB9\xE3\xB8\xE6 caf\xE9", 134));
    // The top banner takes a metafile built from the given text.
    serveSettings({{"fname1", site.url("/top.wmf"), TopLink}});

    showWindow();

    EXPECT_EQ(prompts.texts(), QStringList());
    const QImage top = img("topBanner").picture();
    // The metafile is drawn as a 240x40 picture with a white background at (3,3).
    EXPECT_EQ(top.size(), QSize(240, 40));
    EXPECT_EQ(top.pixelColor(3, 3), QColor(Qt::white));
    // Counts strongly red pixels (red above 200, green below 90). More than 100 of them show the
    // text strokes were drawn.
    int red = 0;
    for (int x = 0; x < top.width(); ++x)
        for (int y = 0; y < top.height(); ++y)
            red += top.pixelColor(x, y).red() > 200 && top.pixelColor(x, y).green() < 90;
    EXPECT_GT(red, 100);
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));
    EXPECT_TRUE(windows->mainWindow.grab().save(QDir(notes.dir()).filePath("banner-metafile-text.png")));
}

// A site that sends two bytes a second never stalls, so only the reload's
// download time ends its transfers: each one cut short counts as failed,
// the banners show what they have, and the reload goes on to the count.
TEST_F(PromotionPrelude, ASiteTricklingTheSettingsHoldsTheReloadOnlyForItsDownloadTime)
{
    const QByteArray earlier = settingsFileText({{"fname1", site.url("/top.bmp"), TopLink},
                                                 {"fname2", site.url("/bottom.bmp"), BottomLink}});
    // The earlier settings already lie beside the program, and the site sends the settings slowly.
    ProgramDirectoryFiles::write("SetConfig.ini", earlier);
    site.trickle(settingsTarget(), earlier + earlier);
    site.serve("/top.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::blue)));
    site.serve("/bottom.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::red)));

    QElapsedTimer shown;
    shown.start();
    showWindow();
    // The time the reload held the window is printed for the log; no assertion rests on it.
    std::cout << "[ reload  ] trickled settings: " << shown.elapsed() << " ms\n";

    EXPECT_EQ(prompts.texts(), QStringList());
    // Only the settings were requested: the earlier file's picture addresses were not tried after
    // the transfer was cut short.
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>{settingsTarget()});
    // The cut-short download does not overwrite the settings file beside the program.
    EXPECT_EQ(ProgramDirectoryFiles::read("SetConfig.ini"), earlier);
    EXPECT_EQ(bannerLoadCount(), 1);
    for (const char *name : {"topBanner", "bottomBanner"})
        EXPECT_TRUE(isPlaceholder(img(name).picture(), img(name).size())) << name;
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));
}

TEST_F(PromotionPrelude, ATricklingPictureLeavesTheOtherBannerItsEarlierCopy)
{
    const QByteArray bottom = bitmapFile(banner(QSize(8, 8), Qt::red));
    // An earlier copy of the lower picture lies beside the program, in red, while the site serves
    // green.
    ProgramDirectoryFiles::write("fname2.bmp", bottom);
    serveSettings({{"fname1", site.url("/top.bmp"), TopLink},
                   {"fname2", site.url("/bottom.bmp"), BottomLink}});
    site.trickle("/top.bmp", bitmapFile(banner(QSize(80, 40), Qt::blue)));
    site.serve("/bottom.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::green)));

    QElapsedTimer shown;
    shown.start();
    showWindow();
    std::cout << "[ reload  ] trickled picture: " << shown.elapsed() << " ms\n";

    EXPECT_EQ(prompts.texts(), QStringList());
    // The bottom picture is never requested: the reload's download time runs out on the trickled
    // top picture.
    EXPECT_EQ(site.requestTargets(), (QList<QByteArray>{settingsTarget(), "/top.bmp"}));
    EXPECT_TRUE(isPlaceholder(img("topBanner").picture(), img("topBanner").size()));
    EXPECT_EQ(img("topBanner").url(), makerSiteBaseUrl());
    // The bottom banner shows its earlier red copy with the settings' link, not the served green
    // picture.
    EXPECT_EQ(img("bottomBanner").picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(img("bottomBanner").url(), BottomLink);
    // Only the settings and the earlier picture are on disk; nothing is saved for the cut-short
    // top picture.
    EXPECT_EQ(ProgramDirectoryFiles::names(), (QStringList{"SetConfig.ini", "fname2.bmp"}));
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));
}

// A site that accepts the connection and never answers holds neither the
// window nor the notes: the window shows, and a 保存 rebuilds the tree while
// the downloads still wait; once a site answers, the banners fill in.
TEST_F(PromotionPrelude, ASiteThatNeverAnswersHoldsNeitherTheWindowNorTheNotes)
{
    notes.addCategory("工作");
    // The settings request gets a connection but no reply.
    site.stallBeforeReply(settingsTarget());
    // The window is built by hand because showWindow would wait for the downloads to settle before
    // the checks below.
    windows = std::make_unique<ProgramWindows>();
    windows->mainWindow.resize(996, 642);
    windows->mainWindow.show();
    QCoreApplication::processEvents();
    const ::PromotionPrelude &prelude = windows->mainWindow.promotionPrelude();

    EXPECT_TRUE(windows->mainWindow.isVisible());
    EXPECT_TRUE(prelude.downloading());
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));

    QTest::mouseClick(windows->mainWindow.findChild<QToolButton *>("newNoteButton"), Qt::LeftButton);
    windows->mainWindow.findChild<QPlainTextEdit *>("titleBox")->setPlainText(QStringLiteral("等网站时写的"));
    windows->mainWindow.findChild<QPlainTextEdit *>("contentBox")->setPlainText(QStringLiteral("内容"));
    // The note is saved while the settings download is still pending.
    QTest::mouseClick(windows->mainWindow.findChild<QPushButton *>("saveButton"), Qt::LeftButton);

    // Right after the click: the site has not answered, and the view is
    // already rebuilt.
    EXPECT_TRUE(prelude.downloading());
    const QAbstractItemModel *tree = windows->mainWindow.findChild<QTreeView *>("categoryTree")->model();
    ASSERT_EQ(tree->rowCount(), 1);
    const QModelIndex work = tree->index(0, 0);
    EXPECT_EQ(work.data().toString(), QStringLiteral("工作"));
    ASSERT_EQ(tree->rowCount(work), 1);
    EXPECT_EQ(tree->index(0, 0, work).data().toString(), QStringLiteral("等网站时写的"));
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 1 个"));
    // The saved note is read back from the notes database by its title.
    EXPECT_EQ(notes.scalar(QStringLiteral(R"(SELECT count(*) FROM "笔记" WHERE "标题" = '等网站时写的')")).toInt(), 1);
    EXPECT_TRUE(windows->mainWindow.grab().save(QDir(notes.dir()).filePath("site-never-answers.png")));

    // The stalled downloads end with their time budget, started once, and
    // the banners follow the rules of a failed download: the placeholder.
    ASSERT_TRUE(bannersSettled(windows->mainWindow));
    // The stalled settings request was made once, and no picture was requested.
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>{settingsTarget()});
    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_EQ(bannerLoadCount(), 1);
    for (const char *name : {"topBanner", "bottomBanner"})
        EXPECT_TRUE(isPlaceholder(img(name).picture(), img(name).size())) << name;

    // The site answers again: the next reload's download brings the settings.
    const QByteArray settings = settingsFileText({{"fname1", site.url("/top.bmp"), TopLink}});
    // The site now answers, and one refresh fetches and saves the settings.
    site.serve(settingsTarget(), 200, settings);
    pressRefresh();
    EXPECT_EQ(ProgramDirectoryFiles::read("SetConfig.ini"), settings);
    EXPECT_EQ(prompts.texts(), QStringList());
}

// A site that answers: the window shows before the downloads end, and the
// banners fill in when the settings and pictures arrive.
TEST_F(PromotionPrelude, TheBannersFillInWhenTheDownloadsArrive)
{
    site.serve("/top.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::blue)));
    site.serve("/bottom.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::red)));
    serveSettings({{"fname1", site.url("/top.bmp"), TopLink}, {"fname2", site.url("/bottom.bmp"), BottomLink}});
    windows = std::make_unique<ProgramWindows>();
    windows->mainWindow.resize(996, 642);
    // No events are processed after show, so the downloads are still running at the checks that
    // follow.
    windows->mainWindow.show();
    EXPECT_TRUE(windows->mainWindow.isVisible());
    EXPECT_TRUE(windows->mainWindow.promotionPrelude().downloading());
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 0 个"));

    ASSERT_TRUE(bannersSettled(windows->mainWindow));
    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_EQ(bannerLoadCount(), 1);
    EXPECT_EQ(img("topBanner").picture().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(img("topBanner").url(), TopLink);
    EXPECT_EQ(img("bottomBanner").picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(img("bottomBanner").url(), BottomLink);
    EXPECT_TRUE(windows->mainWindow.grab().save(QDir(notes.dir()).filePath("banners-arrived.png")));
}

// A reload while the downloads of the one before still run starts none of
// its own: the stalled settings file is asked for once.
TEST_F(PromotionPrelude, AReloadDuringTheDownloadsDoesNotStartThemAgain)
{
    // The stalled settings request keeps the first reload's downloads running through both clicks.
    site.stallBeforeReply(settingsTarget());
    windows = std::make_unique<ProgramWindows>();
    windows->mainWindow.show();
    QCoreApplication::processEvents();
    // Two clicks with no event processing between them; neither starts a second settings request.
    QTest::mouseClick(windows->mainWindow.findChild<QToolButton *>("refreshButton"), Qt::LeftButton);
    QTest::mouseClick(windows->mainWindow.findChild<QToolButton *>("refreshButton"), Qt::LeftButton);
    ASSERT_TRUE(bannersSettled(windows->mainWindow));
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>{settingsTarget()});
    EXPECT_EQ(bannerLoadCount(), 1);
    for (const char *name : {"topBanner", "bottomBanner"})
        EXPECT_TRUE(isPlaceholder(img(name).picture(), img(name).size())) << name;
}

// A banner whose picture cannot be read, with the settings file already
// beside the program and the site's settings out of reach: the failure is
// reported once, and every reload still shows the notes.
struct BadPicture {
    std::string name;
    QByteArray path;
    QByteArray body;
    QString message;
    bool bothBanners = false; // the lower banner has the same bad picture
};

// gtest prints a case by its name alone.
void PrintTo(const BadPicture &c, std::ostream *out) { *out << c.name; }

// Sets no proxy of its own and writes the settings straight into SetConfig.ini. The banner
// addresses then point at the local server, which is reached directly through no_proxy.
class BannerFailure : public testing::TestWithParam<BadPicture> {
protected:
    void SetUp() override { qputenv("no_proxy", "127.0.0.1"); }
    void TearDown() override
    {
        windows.reset();
        qunsetenv("no_proxy");
    }

    void settings(const QList<BannerSetting> &entries)
    {
        writeBannerSettings(ProgramDirectoryFiles::path(QStringLiteral("SetConfig.ini")), entries);
    }
    void pressRefresh()
    {
        QTest::mouseClick(windows->mainWindow.findChild<QToolButton *>("refreshButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(bannersSettled(windows->mainWindow));
    }
    // Flattens the category tree to two levels: each category, then its notes indented by two
    // spaces.
    QStringList tree()
    {
        const QAbstractItemModel *model = windows->mainWindow.findChild<QTreeView *>("categoryTree")->model();
        QStringList nodes;
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex category = model->index(i, 0);
            nodes << category.data().toString();
            for (int j = 0; j < model->rowCount(category); ++j)
                nodes << "  " + model->index(j, 0, category).data().toString();
        }
        return nodes;
    }
    QString statusText() { return windows->mainWindow.findChild<QLabel *>("noteCountPanel")->text(); }
    BannerImage &img(const char *name) { return *windows->mainWindow.findChild<BannerImage *>(name); }

    NoteFile notes;
    ScriptedPrompts prompts;
    ProgramDirectoryFiles files;
    LocalHttpServer site;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_P(BannerFailure, IsReportedOnceAndEveryReloadStillShowsTheNotes)
{
    const BadPicture &bad = GetParam();
    notes.addCategory("工作");
    notes.addNote("工作", "周会", "内容");
    site.serve(bad.path, 200, bad.body);
    site.serve("/good.bmp", 200, bitmapFile(banner(QSize(8, 8), Qt::red)));
    site.serve("/other.jpg", 200, "jpg");
    // With bothBanners the lower banner gets the same bad picture; otherwise it gets a good red
    // bitmap.
    const QString lowerAddress = site.url(bad.bothBanners ? bad.path : "/good.bmp");
    settings({{"fname1", site.url(bad.path), TopLink}, {"fname2", lowerAddress, BottomLink}});

    windows = std::make_unique<ProgramWindows>();
    windows->mainWindow.resize(996, 642);
    windows->mainWindow.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(bannersSettled(windows->mainWindow));

    // One prompt per failing banner: two when both banners share the bad picture.
    const QStringList firstReports = bad.bothBanners ? QStringList{bad.message, bad.message}
                                                     : QStringList{bad.message};
    EXPECT_EQ(prompts.texts(), firstReports);
    EXPECT_EQ(tree(), (QStringList{"工作", "  周会"}));
    auto *categoryBox = windows->mainWindow.findChild<QComboBox *>("categoryBox");
    ASSERT_EQ(categoryBox->count(), 1);
    EXPECT_EQ(categoryBox->itemText(0), QString("工作"));
    // The delete button stays hidden with no note selected.
    EXPECT_TRUE(windows->mainWindow.findChild<QWidget *>("deleteButton")->isHidden());
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 1 个"));
    EXPECT_TRUE(img("topBanner").picture().isNull());
    if (!bad.bothBanners) {
        EXPECT_EQ(img("bottomBanner").picture().pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(img("bottomBanner").url(), BottomLink);
    }
    windows->mainWindow.grab().save(QDir(notes.dir()).filePath("bad-banner.png"));

    // Later reloads try the banners again, quietly while the failure stays
    // the same, and rebuild the view each time.
    notes.addNote("工作", "新笔记", "内容");
    prompts.clear();
    pressRefresh();
    pressRefresh();

    EXPECT_EQ(prompts.texts(), QStringList());
    // Three reloads so far, each fetching every failing banner: 3 for one banner, or 3×2 = 6 when
    // both fail.
    EXPECT_EQ(site.requestTargets().count(bad.path), bad.bothBanners ? 6 : 3);
    // A failing banner keeps the load count at 0, so each reload tries again.
    EXPECT_EQ(windows->mainWindow.promotionPrelude().bannerLoadCount(), 0);
    EXPECT_EQ(tree(), (QStringList{"工作", "  周会", "  新笔记"}));
    EXPECT_EQ(statusText(), QStringLiteral("现共有记录: 2 个"));

    // Another failure of the same banner is news.
    settings({{"fname1", site.url("/other.jpg"), TopLink}, {"fname2", lowerAddress, BottomLink}});
    pressRefresh();
    EXPECT_EQ(prompts.texts(), QStringList{"Unknown picture file extension (.jpg)"});

    // Once both load, the banners are left alone.
    settings({{"fname1", site.url("/good.bmp"), TopLink}, {"fname2", site.url("/good.bmp"), BottomLink}});
    prompts.clear();
    pressRefresh();
    pressRefresh();
    EXPECT_EQ(prompts.texts(), QStringList());
    // Both banners load on the first of these reloads, and the second fetches no pictures.
    EXPECT_EQ(windows->mainWindow.promotionPrelude().bannerLoadCount(), 1);
    EXPECT_EQ(img("topBanner").picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(img("topBanner").url(), TopLink);
    // With one bad banner, the good bitmap was fetched for the lower banner on four reloads, then
    // twice on the reload that loads both: 4 + 2 = 6. With both bad, it was fetched only twice on
    // that reload, giving 2.
    EXPECT_EQ(site.requestTargets().count("/good.bmp"), bad.bothBanners ? 2 : 6);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Pictures, BannerFailure,
    testing::Values(BadPicture{"PngPicture", "/top.png", "png", "Unknown picture file extension (.png)"},
                    BadPicture{"DamagedBitmap", "/top.bmp", QByteArray("BM") + QByteArray(60, '\x7f'),
                               "Bitmap image is not valid."},
                    BadPicture{"BothBannersTheSamePicture", "/both.png", "png",
                               "Unknown picture file extension (.png)", true}),
    [](const testing::TestParamInfo<BadPicture> &info) { return info.param.name; });

} // namespace
