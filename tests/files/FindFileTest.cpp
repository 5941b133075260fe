/*
 * Checks TFindFile and the wildcard matcher MatchesFileMask. TFindFile lists entries under
 * PathFileMask, a folder plus a wildcard mask, filtered by FileAttr and optionally descending into
 * subfolders. The FindFileTree fixture builds a small tree with dot-named entries, and Search
 * turns the results into names relative to that tree. The tests cover attribute bits, result
 * order, links, refilling on every call, the per-name callback OnEveryFileFound, unreadable
 * folders, awkward names and MaxSecondsExecutionTime.
 */
#include "files/FindFile.h"
#include "files/KvrFile.h"

#include "support/RestrictedAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// root/a.txt, root/.hidden.txt, root/sub/b.txt, root/sub/deeper/c.txt, root/.hsub/d.txt
class FindFileTree : public ::testing::Test
{
protected:
    FindFileTree()
    {
        for (const char* name :
             {"a.txt", ".hidden.txt", "sub/b.txt", "sub/deeper/c.txt", ".hsub/d.txt"})
            Folder.WriteFile(QString::fromLatin1(name), "x");
    }

    QStringList Search(int attributes, bool inSubFolders,
                       const QString& mask = QStringLiteral("*.*"))
    {
        TFindFile find;
        find.PathFileMask = Folder.Path() + QLatin1Char('/') + mask;
        find.FileAttr = attributes;
        find.InSubFolders = inSubFolders;
        QStringList relative;
        // Removes the folder and its slash from each result, so names come back as a.txt or
        // sub/b.txt.
        for (const QString& name : find.SearchForFiles())
            relative << name.mid(Folder.Path().size() + 1);
        return relative;
    }

    TTestFolder Folder;
};

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST(FindFile, MasksMatchLikeWindowsWithoutRegardToCase)
{
    struct TCase
    {
        const char* Name;
        const char* Mask;
        bool Matches;
    };
    // Matching ignores case, accented letters included. *.* also matches a name with no dot, and
    // abc.* matches abc itself. ? takes exactly one character. A mask must cover the whole name,
    // so *.txt does not match x.txt.bak, and * matches the empty name.
    const TCase cases[] = {
        {"a.TXT", "*.txt", true},
        {"abc", "*.*", true},
        {"abc", "*", true},
        {"abc", "abc.*", true},
        {"abc.d", "abc.*", true},
        {"a.b", "?.b", true},
        {"ab.b", "?.b", false},
        {"x.txt.bak", "*.txt", false},
        {"x.txt", "*.txt.bak", false},
        {"Kvr_Allinea2.sh", "Kvr_Allinea*.sh", true},
        {"Kvr_Allinea.sh", "kvr_allinea*.SH", true},
        {"àÈ.txt", "ÀÈ.TXT", true},
        {"a*b", "a*b", true},
        {"aXXb", "a*b*", true},
        {"abc", "a?", false},
        {"", "*", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)), c.Matches)
            << c.Name << " " << c.Mask;
}

TEST_F(FindFileTree, DefaultAttributesListOnlyOrdinaryFiles)
{
    // 33, the attribute value the test's name calls default, gives ordinary files only: no folders
    // and no dot-named entries. Without subfolders that is just a.txt.
    EXPECT_EQ(Search(33, false), QStringList{QStringLiteral("a.txt")});
    const QStringList deep = Search(33, true);
    EXPECT_EQ(Sorted(deep), Sorted({QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                                    QStringLiteral("sub/deeper/c.txt")}));
    // A folder's own entries come before those of its subfolders.
    EXPECT_EQ(deep, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                                 QStringLiteral("sub/deeper/c.txt")}));
}

TEST_F(FindFileTree, FolderAndHiddenBitsWidenTheSearch)
{
    // 16 adds the folders themselves, but the dot-named .hsub is neither listed nor entered.
    EXPECT_EQ(Sorted(Search(16, true)),
              Sorted({QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("sub/b.txt"),
                      QStringLiteral("sub/deeper"), QStringLiteral("sub/deeper/c.txt")}));
    // Adding 2 admits dot-named entries, so .hidden.txt, .hsub and the file inside .hsub appear.
    EXPECT_EQ(
        Sorted(Search(16 | 2, true)),
        Sorted({QStringLiteral("a.txt"), QStringLiteral(".hidden.txt"), QStringLiteral("sub"),
                QStringLiteral(".hsub"), QStringLiteral(".hsub/d.txt"), QStringLiteral("sub/b.txt"),
                QStringLiteral("sub/deeper"), QStringLiteral("sub/deeper/c.txt")}));
    // The mask applies at every depth, and ? matches the one-letter names a, b and c.
    EXPECT_EQ(Sorted(Search(33, true, QStringLiteral("?.TXT"))),
              Sorted({QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                      QStringLiteral("sub/deeper/c.txt")}));
}

TEST_F(FindFileTree, LinksToFoldersAreListedButNeverEntered)
{
    // A link back to the root would make a naive walk run forever.
    ASSERT_TRUE(QFile::link(Folder.Path(), Folder.FilePath(QStringLiteral("sub/back"))));
    ASSERT_TRUE(QFile::link(Folder.FilePath(QStringLiteral("a.txt")),
                            Folder.FilePath(QStringLiteral("sub/alias.txt"))));
    // Seven names: the five tree entries listed with 16 plus the two links. Nothing is listed
    // through sub/back.
    const QStringList found = Search(16, true);
    EXPECT_TRUE(found.contains(QStringLiteral("sub/back")));
    EXPECT_TRUE(found.contains(QStringLiteral("sub/alias.txt")));
    EXPECT_FALSE(found.contains(QStringLiteral("sub/back/a.txt")));
    EXPECT_EQ(found.size(), 7);
    // A link to a folder counts as a folder, so without bit 16 it is not listed.
    EXPECT_FALSE(Search(33, true).contains(QStringLiteral("sub/back")));
}

TEST_F(FindFileTree, MissingFolderGivesAnEmptyListAndEverySearchRefills)
{
    TFindFile find;
    find.PathFileMask = Folder.FilePath(QStringLiteral("none/*.*"));
    find.InSubFolders = true;
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(find.SearchForFiles().isEmpty());
    find.PathFileMask = Folder.FilePath(QStringLiteral("*.txt"));
    EXPECT_EQ(find.SearchForFiles().size(), 3);
    // Each call starts from an empty list, so a second call still gives 3, not 6, and FileList()
    // holds the last result.
    EXPECT_EQ(find.SearchForFiles().size(), 3);
    EXPECT_EQ(find.FileList().size(), 3);
}

TEST_F(FindFileTree, CallbackSeesEveryNameInOrder)
{
    TFindFile find;
    find.PathFileMask = Folder.FilePath(QStringLiteral("*.*"));
    find.InSubFolders = true;
    QStringList seen;
    find.OnEveryFileFound = [&](const QString& name) { seen << name; };
    // The callback gets each name once, in the order of the returned list. With default attributes
    // that means the three ordinary files.
    EXPECT_EQ(find.SearchForFiles(), seen);
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(FindFileTree, AFileRemovedAfterListingHasNoDate)
{
    TFindFile find;
    find.PathFileMask = Folder.FilePath(QStringLiteral("*.*"));
    // Each file is deleted as soon as it is reported, yet it stays in the list.
    find.OnEveryFileFound = [](const QString& name) { QFile::remove(name); };
    const QStringList found = find.SearchForFiles();
    ASSERT_EQ(found.size(), 1);
    // For a missing file the date reads as 0 and the size as -1.
    EXPECT_EQ(TKvrFile::GetFileDateTime(found.first()), 0);
    EXPECT_EQ(TKvrFile::GetFileSize(found.first()), -1);
}

TEST_F(FindFileTree, UnreadableFolderIsSkipped)
{
    if (const QString why = WhyNoUnprivilegedUser(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString locked = Folder.FilePath(QStringLiteral("sub/deeper"));
    // The other user must be able to reach sub, while sub/deeper is limited to its owner.
    OpenPathToEveryone(Folder.FilePath(QStringLiteral("sub")));
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString mask = Folder.FilePath(QStringLiteral("*.*"));
    // The child answers how many entries it found; the locked folder holds one of four.
    const std::optional<int> count = RunAsUnprivilegedUser([&] {
        TFindFile find;
        find.PathFileMask = mask;
        find.InSubFolders = true;
        find.FileAttr = 16;
        return int(find.SearchForFiles().size());
    });
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, 4); // a.txt, sub, sub/b.txt, sub/deeper (listed, not readable)
}

TEST(FindFile, AwkwardNamesComeBackExactly)
{
    TTestFolder folder;
    // Names with blanks, quotes, $, a backslash, a colon and non-ASCII letters, in a folder whose
    // own name holds $ and a backslash, must come back exactly as written.
    const QStringList names = {QStringLiteral("with blank.txt"),  QStringLiteral("quote\"d'.txt"),
                               QStringLiteral("dollar$HOME.txt"), QStringLiteral("back\\slash.txt"),
                               QStringLiteral("colon:name.txt"),  QStringLiteral("accentà€ß.txt")};
    for (const QString& name : names)
        folder.WriteFile(QStringLiteral("dir with $ and \\/") + name, "x");
    TFindFile find;
    find.PathFileMask = folder.FilePath(QStringLiteral("dir with $ and \\/*.txt"));
    QStringList expected;
    for (const QString& name : names)
        expected << folder.FilePath(QStringLiteral("dir with $ and \\/") + name);
    EXPECT_EQ(Sorted(find.SearchForFiles()), Sorted(expected));
}

TEST(FindFile, TimeLimitStopsEachFolderAndKeepsWhatWasFound)
{
    TTestFolder folder;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "sub/4.txt", "sub/5.txt"})
        folder.WriteFile(QString::fromLatin1(name), "x");
    // A fixed clock, so time passes only when the callback moves it.
    TScopedClock clock(EncodeDateTime(2026, 12, 12, 10, 0, 0));
    TTraceCapture trace;
    // -1 and 0 set no limit, and all five files are found. With 1 second, the first file moves the
    // clock 2 seconds past the limit, so the search stops there, subfolder included, and keeps
    // that one name.
    const std::pair<qint64, qsizetype> cases[] = {{-1, 5}, {0, 5}, {1, 1}};
    for (const auto& [limit, expected] : cases) {
        TFindFile find;
        find.PathFileMask = folder.FilePath(QStringLiteral("*.*"));
        find.InSubFolders = true;
        find.MaxSecondsExecutionTime = limit;
        find.OnEveryFileFound = [&](const QString&) { clock.Advance(2 * OneSecond); };
        EXPECT_EQ(find.SearchForFiles().size(), expected) << limit;
    }
    // Only the 1-second run passes its limit, so the interruption is traced once.
    EXPECT_EQ(
        trace.Lines().count(QStringLiteral("Interruzione della ricerca file. Supero tempo 1 sec")),
        1);
}
