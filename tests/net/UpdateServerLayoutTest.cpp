/*
 * Checks how update server addresses are composed from a base address, a customer path and a file
 * name, and how names are escaped for a URL path.
 */
#include "net/UpdateServerLayout.h"

#include <gtest/gtest.h>

TEST(UpdateServerLayout, ComposesTheManifestAndFileAddresses)
{
    const QString base = QStringLiteral("https://server.test:8443");
    EXPECT_EQ(ManifestUrl(base, QStringLiteral("rossi")),
              QStringLiteral("https://server.test:8443/clienti/rossi/bin/elencofile.txt"));
    // The base's trailing slash is not doubled, backslashes in the customer path and in the file
    // name become slashes, and ".gzip" is appended to the file.
    EXPECT_EQ(PublishedFileUrl(base + QLatin1Char('/'), QStringLiteral("rossi\\2024"),
                               QStringLiteral("sub\\a.dll")),
              QStringLiteral("https://server.test:8443/clienti/rossi/2024/bin/sub/a.dll.gzip"));
}

// Space and characters such as # ? % " < > ` { | } ^ become percent escapes, and a non-ASCII
// letter becomes its UTF-8 bytes. & ( ) + = ; @ stay as they are, and a backslash becomes a slash.
TEST(UpdateServerLayout, EncodesWhatCannotStandInAPath)
{
    const struct
    {
        const char16_t* Name;
        const char* Expected;
    } cases[] = {
        {u"a b.txt", "a%20b.txt"},
        {u"a#1?.txt", "a%231%3F.txt"},
        {u"100%.txt", "100%25.txt"},
        {u"perché.dll", "perch%C3%A9.dll"},
        {u"R&D (v2)+x=y;z@w.txt", "R&D%20(v2)+x=y;z@w.txt"},
        {u"a\"<>`{|}^.txt", "a%22%3C%3E%60%7B%7C%7D%5E.txt"},
        {u"dir\\sub\\f.txt", "dir/sub/f.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeUrlPath(QString::fromUtf16(c.Name)), QString::fromLatin1(c.Expected));
}
