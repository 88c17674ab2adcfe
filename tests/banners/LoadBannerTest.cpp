// loadBanner against a web server on 127.0.0.1, with the settings file and
// the picture files beside the test program.
#include "tests/banners/BannerFiles.h"
#include "tests/banners/OpenedLinks.h"
#include "tests/banners/PlaceholderCheck.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/QtPrinters.h"

#include "app/BannerImage.h"
#include "common/Failure.h"
#include "promo/BannerLoader.h"
#include "promo/BannerPicture.h"
#include "promo/PromotionSite.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The link holds non-ASCII text and a query, and tests compare banner.url() with it as a string,
// so the link must come through the settings file unchanged.
const QString Link = QStringLiteral("https://www.quorvane.example/领奖?id=7");

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool sameColours(const QImage &a, const QImage &b)
{
    // Both sides are converted to RGB32, so the pixels are compared whatever format the loader
    // produced.
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class LoadBannerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Requests to the local server go direct even when a proxy is set in the environment.
        // TearDown removes the variable again.
        qputenv("no_proxy", "127.0.0.1");
        // Every load here is expected to leave the banner 196 x 48, so the starting height of 54
        // shows that loading sets the height.
        banner.resize(196, 54);
    }
    void TearDown() override { qunsetenv("no_proxy"); }

    void settings(const QList<BannerSetting> &entries)
    {
        // Each entry holds a key, the picture's address and the link, and the file is written as
        // SetConfig.ini beside the program.
        writeBannerSettings(ProgramDirectoryFiles::path(QStringLiteral("SetConfig.ini")), entries);
    }
    void load()
    {
        // The banner is loaded under the key "fname1". A fresh deadline of promotionDownloadTime
        // is made on each call, so a second load in one test gets the full time again.
        loadBanner(banner, QStringLiteral("fname1"), QStringLiteral("kovadu"),
                   QDeadlineTimer(promotionDownloadTime));
    }
    // Turns a thrown Failure into its message and a completed load into "(loaded)", so
    // parameterised cases can compare one string.
    QString failureOfLoad()
    {
        try {
            load();
        } catch (const Failure &failure) {
            return failure.message();
        }
        return QStringLiteral("(loaded)");
    }

    // Members are built in this order and destroyed in reverse: the banner goes first, then the
    // server, then the file helper.
    ProgramDirectoryFiles files;
    LocalHttpServer site;
    BannerImage banner;
};

TEST_F(LoadBannerTest, ShowsTheDownloadedPictureWithItsLink)
{
    const QByteArray picture = bitmapFile(filled(QSize(30, 20), Qt::blue));
    site.serve("/top.bmp", 200, picture);
    settings({{"fname1", site.url("/top.bmp"), Link}});

    // The downloaded bytes are stored as fname1.bmp, with the extension taken from the address.
    load();

    EXPECT_TRUE(sameColours(banner.picture(), filled(QSize(30, 20), Qt::blue)));
    EXPECT_EQ(banner.url(), Link);
    // After a load the banner no longer sizes itself to its picture, which is why its size stays
    // 196 x 48 and does not become the picture's 30 x 20.
    EXPECT_FALSE(banner.autoSize());
    EXPECT_EQ(banner.size(), QSize(196, 48));
    // Exactly one request is made, for the picture's own path.
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>{"/top.bmp"});
    EXPECT_EQ(ProgramDirectoryFiles::read("fname1.bmp"), picture);
}

TEST_F(LoadBannerTest, AfterAFailedDownloadShowsTheEarlierCopyWithTheCurrentLink)
{
    const QByteArray earlier = bitmapFile(filled(QSize(30, 20), Qt::green));
    // Only the earlier file exists. The server serves nothing at /gone.bmp, so the download fails
    // and the stored copy is shown.
    ProgramDirectoryFiles::write("fname1.bmp", earlier);
    settings({{"fname1", site.url("/gone.bmp"), Link}});

    load();

    EXPECT_TRUE(sameColours(banner.picture(), filled(QSize(30, 20), Qt::green)));
    // The link is taken from the current settings even though the picture is the earlier copy.
    EXPECT_EQ(banner.url(), Link);
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>{"/gone.bmp"});
    EXPECT_EQ(ProgramDirectoryFiles::read("fname1.bmp"), earlier);
}

TEST_F(LoadBannerTest, WithNothingAtAllDrawsThePlaceholderLinkedToTheSite)
{
    OpenedLinks opened;
    // With no settings file, nothing is requested or written. The banner gets the placeholder,
    // linked to makerSiteBaseUrl(), which a left click opens.
    load();

    EXPECT_TRUE(isPlaceholder(banner.picture(), QSize(196, 48)));
    EXPECT_EQ(banner.url(), makerSiteBaseUrl());
    EXPECT_EQ(ProgramDirectoryFiles::names(), QStringList());
    QTest::mouseClick(&banner, Qt::LeftButton);
    EXPECT_EQ(opened.links, QStringList{makerSiteBaseUrl()});
}

TEST_F(LoadBannerTest, WithoutEntriesForItsKeyDrawsThePlaceholder)
{
    site.serve("/bottom.bmp", 200, bitmapFile(filled(QSize(4, 4), Qt::blue)));
    // Only "fname2" has an entry, so loading "fname1" requests nothing and falls back to the
    // placeholder.
    settings({{"fname2", site.url("/bottom.bmp"), Link}});

    load();

    EXPECT_TRUE(isPlaceholder(banner.picture(), QSize(196, 48)));
    EXPECT_EQ(banner.url(), makerSiteBaseUrl());
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>());
}

TEST_F(LoadBannerTest, ThePlaceholderIsDrawnOverAnEarlierBitmap)
{
    site.serve("/top.bmp", 200, bitmapFile(filled(QSize(300, 40), Qt::blue)));
    settings({{"fname1", site.url("/top.bmp"), Link}});
    load();
    // An empty address on the second load draws the placeholder onto the 300 x 40 bitmap already
    // shown. The size and the blue far corner stay as they were.
    settings({{"fname1", "", ""}});

    load();

    const QImage picture = banner.picture();
    EXPECT_EQ(picture.size(), QSize(300, 40));
    EXPECT_TRUE(hasPlaceholderDrawing(picture));
    EXPECT_EQ(picture.pixelColor(299, 39), QColor(Qt::blue));
    EXPECT_EQ(banner.url(), makerSiteBaseUrl());
}

TEST_F(LoadBannerTest, ThePlaceholderReplacesAnAnimation)
{
    site.serve("/top.gif", 200, gifFile(QSize(2, 2), {{0, 0, 0, 0}, {1, 1, 1, 1}}));
    settings({{"fname1", site.url("/top.gif"), Link}});
    load();
    ASSERT_NE(banner.animation(), nullptr);
    // The second load has an empty address. Unlike a still bitmap, the animation is dropped and
    // the full 196 x 48 placeholder is shown.
    settings({{"fname1", "", ""}});

    load();

    EXPECT_EQ(banner.animation(), nullptr);
    EXPECT_TRUE(isPlaceholder(banner.picture(), QSize(196, 48)));
}

TEST_F(LoadBannerTest, AGifOfSeveralFramesAnimates)
{
    // Upper case: the file is fname1.GIF and still reads as a GIF.
    site.serve("/top.GIF", 200, gifFile(QSize(3, 2), {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}}));
    // The stored file keeps the address's upper-case extension and is still read as a GIF.
    settings({{"fname1", site.url("/top.GIF"), Link}});

    load();

    EXPECT_TRUE(ProgramDirectoryFiles::names().contains("fname1.GIF"));
    QMovie *animation = banner.animation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->state(), QMovie::Running);
    QSignalSpy frames(animation, &QMovie::frameChanged);
    QSet<QRgb> shown{banner.picture().pixel(0, 0)};
    // The loop waits for up to 20 frame changes, a second each, until both frame colours have been
    // seen at (0, 0). Palette index 0 shows red and index 1 shows blue.
    for (int wait = 0; wait < 20 && shown.size() < 2; ++wait) {
        frames.wait(1000);
        shown.insert(banner.picture().pixel(0, 0));
    }
    EXPECT_EQ(shown, (QSet<QRgb>{QColor(Qt::red).rgb(), QColor(Qt::blue).rgb()}));
}

TEST_F(LoadBannerTest, AnEmptyLinkShowsThePictureAndAClickOpensNothing)
{
    site.serve("/top.ico", 200, encoded(filled(QSize(16, 16), Qt::blue), "ICO"));
    // The address is an icon and the link is empty.
    settings({{"fname1", site.url("/top.ico"), ""}});
    OpenedLinks opened;
    QSignalSpy clicks(&banner, &BannerImage::clicked);

    load();
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(5, 5));

    EXPECT_TRUE(sameColours(banner.picture(), filled(QSize(16, 16), Qt::blue)));
    EXPECT_EQ(banner.url(), QString());
    // The click still emits clicked once, but with an empty url nothing reaches a handler.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(opened.links, QStringList());
}

TEST_F(LoadBannerTest, MetafilesAreDownloadedAndShown)
{
    site.serve("/top.wmf", 200, windowsMetafile(Qt::red));
    site.serve("/bottom.emf", 200, enhancedMetafile(Qt::green));
    settings({{"fname1", site.url("/top.wmf"), Link}, {"fname2", site.url("/bottom.emf"), Link}});
    BannerImage lower;

    load();
    // The second banner uses key "fname2", so the two pictures are stored side by side as
    // fname1.wmf and fname2.emf.
    loadBanner(lower, "fname2", "kovadu", QDeadlineTimer(promotionDownloadTime));

    EXPECT_EQ(banner.picture().pixelColor(30, 15), QColor(Qt::red));
    EXPECT_EQ(lower.picture().pixelColor(30, 15), QColor(Qt::green));
    EXPECT_EQ(ProgramDirectoryFiles::names(),
              (QStringList{"SetConfig.ini", "fname1.wmf", "fname2.emf"}));
}

// A picture that does not load leaves the banner as it was, after the
// download has replaced the file.
struct FailedLoadCase {
    const char *name;
    // path is served by the site and used as the picture's address. content is the bytes served,
    // storedAs is the file they must land in, and message is the expected Failure text.
    QByteArray path;
    QByteArray content;
    QString storedAs;
    QString message;
};

void PrintTo(const FailedLoadCase &c, std::ostream *out) { *out << c.name; }

// Combines the loader fixture with a parameter, so each case gets a fresh server, banner and
// program-directory files.
class FailedLoad : public LoadBannerTest, public testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoad, LeavesPictureAndLinkAsTheyWere)
{
    const FailedLoadCase &c = GetParam();
    // No settings file exists yet, so this load gives the placeholder that the failed load must
    // leave in place.
    load();  // the placeholder, linked to the site
    const QImage before = banner.picture();
    site.serve(c.path, 200, c.content);
    settings({{"fname1", site.url(c.path), Link}});

    EXPECT_EQ(failureOfLoad(), c.message);

    EXPECT_EQ(banner.picture(), before);
    EXPECT_EQ(banner.url(), makerSiteBaseUrl());
    // The downloaded content has already been written under the address's extension before reading
    // it fails.
    EXPECT_EQ(ProgramDirectoryFiles::read(c.storedAs), c.content);
}

// PNG and JPEG have no reader, so they fail on the extension. A PNG named .bmp, or text named
// .gif, fails in the reader that the extension picks, not by its content.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FailedLoad,
    testing::Values(
        FailedLoadCase{"Png", "/top.png", encoded(filled(QSize(4, 4), Qt::red), "PNG"), "fname1.png",
                       "Unknown picture file extension (.png)"},
        FailedLoadCase{"Jpg", "/top.jpg", encoded(filled(QSize(4, 4), Qt::red), "JPG"), "fname1.jpg",
                       "Unknown picture file extension (.jpg)"},
        FailedLoadCase{"PngCalledBitmap", "/top.bmp", encoded(filled(QSize(4, 4), Qt::red), "PNG"),
                       "fname1.bmp", "Bitmap image is not valid"},
        FailedLoadCase{"TextCalledGif", "/top.gif", "<html>moved</html>", "fname1.gif",
                       "GIF image is not valid"}),
    [](const testing::TestParamInfo<FailedLoadCase> &info) { return std::string(info.param.name); });

TEST_F(LoadBannerTest, AQueryAfterTheExtensionCannotBeStoredSoThePlaceholderShows)
{
    // The file of that name is not fname1.gif, which is left alone.
    ProgramDirectoryFiles::write("fname1.gif", gifFile(QSize(1, 1), {{1}}));
    // The extension taken from this address is ".gif?v=2", so the stored name would carry the
    // query. Nothing new is written and the placeholder shows.
    site.serve("/top.gif?v=2", 200, gifFile(QSize(1, 1), {{0}}));
    settings({{"fname1", site.url("/top.gif?v=2"), Link}});

    load();

    EXPECT_TRUE(isPlaceholder(banner.picture(), QSize(196, 48)));
    EXPECT_EQ(banner.url(), makerSiteBaseUrl());
    EXPECT_EQ(ProgramDirectoryFiles::names(), (QStringList{"SetConfig.ini", "fname1.gif"}));
}

// An address whose last segment has no dot takes its extension from an
// earlier dot, with the path after it: a name that cannot be stored beside
// the program. Nothing is downloaded and the placeholder shows, as for a
// query after the extension. The site is reached through the local server
// as the proxy, so that a download would succeed.
class UnstorableAddress : public LoadBannerTest, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        LoadBannerTest::SetUp();
        // http_proxy points at the local server, so a request for another host goes to site with
        // the full address as its request target. no_proxy is removed so that this proxy is used.
        qputenv("http_proxy", site.url("").toUtf8());
        qunsetenv("no_proxy");
    }
    void TearDown() override { qputenv("http_proxy", "http://127.0.0.1:1"); }
};

TEST_P(UnstorableAddress, DownloadsNothingAndShowsThePlaceholder)
{
    // A file named "fname1" with no extension already exists. It must remain, and no other file
    // may be created.
    ProgramDirectoryFiles::write("fname1", bitmapFile(filled(QSize(4, 4), Qt::green)));
    // The full address is served as the path because a request through a proxy carries the
    // absolute address as its target.
    site.serve(GetParam(), 200, bitmapFile(filled(QSize(4, 4), Qt::red)));
    settings({{"fname1", GetParam(), Link}});

    load();

    EXPECT_TRUE(isPlaceholder(banner.picture(), QSize(196, 48)));
    EXPECT_EQ(banner.url(), makerSiteBaseUrl());
    EXPECT_EQ(site.requestTargets(), QList<QByteArray>());
    EXPECT_EQ(ProgramDirectoryFiles::names(), (QStringList{"SetConfig.ini", "fname1"}));
}

// The extension comes from the last dot: ".example/banner" for the first address, ".2/banner" for
// the second and ".2/banner?id=3" for the third. Each holds a slash, so none can be a file name
// beside the program.
INSTANTIATE_TEST_SUITE_P(Addresses, UnstorableAddress,
                         testing::Values("http://cdn.quorvane.example/banner",
                                         "http://cdn.quorvane.example/v1.2/banner",
                                         "http://cdn.quorvane.example/v1.2/banner?id=3"));

TEST_F(LoadBannerTest, APictureOverTheSizeLimitIsNotStored)
{
    // The body is one byte over maxBannerFileBytes. Nothing is stored and the placeholder shows,
    // with no error thrown by load().
    site.serve("/top.bmp", 200, QByteArray(maxBannerFileBytes + 1, 'B'));
    settings({{"fname1", site.url("/top.bmp"), Link}});

    load();

    EXPECT_TRUE(isPlaceholder(banner.picture(), QSize(196, 48)));
    EXPECT_EQ(ProgramDirectoryFiles::names(), QStringList{"SetConfig.ini"});
}

} // namespace
