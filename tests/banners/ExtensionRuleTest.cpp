// The extension of a picture's web address, which names its file beside
// the program.
#include "promo/BannerLoader.h"

#include <gtest/gtest.h>

namespace {

struct ExtensionCase {
    const char *name;
    QString address;
    QString extension;
};

void PrintTo(const ExtensionCase &c, std::ostream *out) { *out << c.name; }

class ExtensionRule : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionRule, TakesTheTextFromTheLastDot)
{
    EXPECT_EQ(pictureAddressExtension(GetParam().address), GetParam().extension);
}

const ExtensionCase Cases[] = {
    {"Gif", "http://www.quorvane.example/banners/top.gif", ".gif"},
    {"CaseKept", "http://www.quorvane.example/banners/top.GIF", ".GIF"},
    {"LastDotOnly", "http://www.quorvane.example/top.tar.bmp", ".bmp"},
    {"QueryKept", "http://www.quorvane.example/top.gif?v=2", ".gif?v=2"},
    {"DotAtTheEnd", "http://www.quorvane.example/top.", "."},
    {"NoDot", "banner", ""},
    {"Empty", "", ""},
    // Slashes do not end the extension: without a dot in the last segment
    // it starts at the host's or an earlier segment's dot.
    {"HostDotWithSlash", "http://host.com/path", ".com/path"},
    {"SlashAfterTheDot", "http://www.quorvane.example/v1.2/banner", ".2/banner"},
    {"QueryAfterASlash", "http://www.quorvane.example/v1.2/banner?id=3", ".2/banner?id=3"},
    {"UpwardPath", "http://www.quorvane.example/a./../../etc/banner", "./etc/banner"},
    {"ColonAfterTheDot", "http://www.quorvane.example:8080", ""},
    {"ColonInTheExtension", "http://www.quorvane.example/top.gif:80", ""},
    {"BackslashAfterTheDot", "C:\\pictures.old\\banner", ""},
    {"BackslashInTheExtension", "http://www.quorvane.example/top.g\\if", ""},
    {"ColonBeforeTheDot", "https://www.quorvane.example/top.ico", ".ico"},
};

INSTANTIATE_TEST_SUITE_P(Addresses, ExtensionRule, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<ExtensionCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
