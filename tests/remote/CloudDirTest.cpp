#include "remote/CloudDir.h"

#include <gtest/gtest.h>

TEST(IsCloudDir, RemotesAreCloudAndPathsOfThisMachineAreNot)
{
    const struct
    {
        const char16_t* Folder;
        bool Cloud;
    } cases[] = {
        {u"gdrive:Backup/Bin", true},
        {u":s3:bucket/path", true},
        {u":local:/srv/mirror", true},
        {u"C:\\Prog", false},
        {u"\\\\srv\\share\\Bin", false},
        {u"/srv/prog/", false},
        {u"", false},
        {u"ab:", false},                  // a remote needs a path after the colon
        {u"x:y", false},                  // one character is a drive letter, not a remote name
        {u"my_remote99:x", true},         // word characters include digits and "_"
        {u"/mnt/old prog:backup/", true}, // the name may stand anywhere in the text
        {u"ab-:x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCloudDir(QString::fromUtf16(c.Folder)), c.Cloud)
            << QString::fromUtf16(c.Folder).toStdString();
}

TEST(IsCloudDir, RemoteNameIsLimitedToNinetyNineWordCharactersBeforeTheColon)
{
    // The pattern matches anywhere, so a longer run still holds a 99-character name.
    EXPECT_TRUE(IsCloudDir(QString(150, QLatin1Char('a')) + QStringLiteral(":x")));
    EXPECT_FALSE(IsCloudDir(QString(150, QLatin1Char('a')) + QStringLiteral(":")));
}
