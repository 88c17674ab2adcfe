// The banner widget: what a click opens, how it shows its picture and how
// its height follows its place in the window.
#include "tests/banners/BannerFiles.h"
#include "tests/banners/OpenedLinks.h"
#include "tests/support/QtPrinters.h"

#include "app/BannerImage.h"

#include <QBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ClickCase {
    const char *name;
    QString link;
    bool opened;
};

// Lets gtest print a case by its name alone, so a failure report shows for example "Http" and not
// the struct's raw bytes.
void PrintTo(const ClickCase &c, std::ostream *out) { *out << c.name; }

class BannerClick : public testing::TestWithParam<ClickCase> {};

TEST_P(BannerClick, OpensOnlyWebAddresses)
{
    // While this object lives, any link passed to the desktop services for the six schemes it
    // registers is recorded in its links and not opened. It must exist before the click so that
    // the click is caught.
    OpenedLinks opened;
    BannerImage banner;
    // The click at (20, 20) must fall inside the widget, so the banner is given a size that holds
    // that point.
    banner.resize(196, 54);
    banner.setUrl(GetParam().link);
    // The spy is connected before the click, so it counts the one emission the click causes.
    QSignalSpy clicks(&banner, &BannerImage::clicked);

    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(20, 20));

    // Every case expects exactly one clicked signal, refused links included: whether the signal is
    // emitted does not depend on whether the link opens.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(opened.links,
              GetParam().opened ? QStringList{QUrl(GetParam().link.trimmed()).toString()} : QStringList());
}

// Only http and https addresses with a host open, whatever the case of the scheme. Characters that
// a browser accepts in a path or query still open, but a backslash in the host and a space as the
// host are refused. The lambda turns each case's name into the test's name, so the names must be
// unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Links, BannerClick,
    testing::Values(ClickCase{"Http", "http://www.quorvane.example/offer?id=1", true},
                    ClickCase{"HttpsInCapitals", "HTTPS://www.quorvane.example/", true},
                    ClickCase{"Empty", "", false},
                    ClickCase{"File", "file:///etc/passwd", false},
                    ClickCase{"Script", "javascript:alert(1)", false},
                    ClickCase{"Mail", "mailto:someone@quorvane.example", false},
                    ClickCase{"Ftp", "ftp://www.quorvane.example/", false},
                    ClickCase{"NoScheme", "www.quorvane.example", false},
                    ClickCase{"NoHost", "http://", false},
                    ClickCase{"Command", "calc.exe", false},
                    // Read as a browser reads them, not refused.
                    ClickCase{"Space", "http://www.quorvane.example/offer 1", true},
                    ClickCase{"Pipe", "https://www.quorvane.example/a|b", true},
                    ClickCase{"Braces", "https://www.quorvane.example/{id}", true},
                    ClickCase{"Caret", "https://www.quorvane.example/a^b", true},
                    ClickCase{"DoubleQuotes", "https://www.quorvane.example/\"q\"", true},
                    ClickCase{"AngleBrackets", "https://www.quorvane.example/<x>", true},
                    ClickCase{"Backslash", "https://www.quorvane.example/a\\b", true},
                    ClickCase{"LonePercent", "https://www.quorvane.example/100%?q=%zz", true},
                    ClickCase{"SpacesAround", "  https://www.quorvane.example/  ", true},
                    ClickCase{"BackslashInTheHost", "http://www.quorvane.example\\evil.example/", false},
                    ClickCase{"SpaceAsTheHost", "http:// /", false}),
    [](const testing::TestParamInfo<ClickCase> &info) { return std::string(info.param.name); });

// The right button opens nothing, even with an address that the left button would open.
TEST(BannerClick, OfTheRightButtonOpensNothing)
{
    OpenedLinks opened;
    BannerImage banner;
    banner.resize(196, 54);
    banner.setUrl("http://www.quorvane.example/");

    QTest::mouseClick(&banner, Qt::RightButton, {}, QPoint(20, 20));

    EXPECT_EQ(opened.links, QStringList());
}

TEST(Banner, ShowsItsPictureFromTheTopLeftCornerClipped)
{
    QTemporaryDir dir;
    // A 300 x 10 picture, blue with one red corner pixel, is loaded into a banner that is narrower
    // (100) and taller (30) than the picture.
    QImage picture(300, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.setPixelColor(0, 0, Qt::red);
    QFile file(dir.filePath("p.bmp"));
    file.open(QIODevice::WriteOnly);
    file.write(bitmapFile(picture));
    file.close();
    BannerImage banner;
    banner.resize(100, 30);

    banner.loadPicture(file.fileName());
    // grab() renders the widget at its own size, so the result shows what the banner paints, not
    // the loaded file.
    const QImage shown = banner.grab().toImage();

    EXPECT_EQ(banner.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(shown.size(), QSize(100, 30));
    // The red corner at (0, 0) shows that the picture is drawn from the top-left, not centred.
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    // The blue pixel at (99, 9) is the last visible column of the 300-wide picture. The rest is
    // cut off at the banner's edge, not scaled down to fit.
    EXPECT_EQ(shown.pixelColor(99, 9), QColor(Qt::blue));
    // Below row 10 the picture has ended, so the area under it is not painted with the picture's
    // blue.
    EXPECT_NE(shown.pixelColor(50, 20), QColor(Qt::blue));
}

// Laid out in a row, a banner is as high as the row; along the bottom of a
// column it takes the height it is given.
TEST(bannerHeight, FollowsItsPlaceInTheLayout)
{
    QWidget row;
    // The layouts take ownership of the banners added to them, so they are deleted with row and
    // column.
    auto *rowLayout = new QHBoxLayout(&row);
    auto *inRow = new BannerImage;
    inRow->setMaximumHeight(54);
    rowLayout->addWidget(inRow);
    QWidget column;
    auto *columnLayout = new QVBoxLayout(&column);
    columnLayout->addWidget(new QWidget);
    auto *inColumn = new BannerImage;
    inColumn->setFixedHeight(97);
    columnLayout->addWidget(inColumn);

    // setHeight(48) is called on both banners before they are shown. Afterwards the row's layout
    // stretches its banner to the 54 maximum, while in the column 48 wins over the fixed height of
    // 97 that was set earlier.
    inRow->setHeight(48);
    inColumn->setHeight(48);
    row.resize(300, 80);
    column.resize(300, 300);
    row.show();
    column.show();
    // The layouts only size their widgets once the show events are processed, so the heights are
    // read after this call.
    QCoreApplication::processEvents();

    EXPECT_EQ(inRow->height(), 54);
    EXPECT_EQ(inColumn->height(), 48);
}

} // namespace
