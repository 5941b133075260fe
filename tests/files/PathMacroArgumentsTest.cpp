/*
 * Checks that file and folder helpers given a path starting with %COVASTRO_FS_TEST% expand it to
 * the test's folder, while some free functions take their text unexpanded. It also checks that the
 * program's folder and name come back in a form that can be joined. The fixture sets the variable
 * in its constructor and clears it in its destructor, so each TEST_F body sees it. Macro builds
 * the unexpanded path, and Folder.FilePath builds the expanded path the results are compared with.
 */
#include "files/EliminaFileVecchi.h"
#include "files/FindFile.h"
#include "files/IOUtils.h"
#include "files/KvrDirectory.h"
#include "files/KvrFile.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// %COVASTRO_FS_TEST% stands for the test's folder while the scope lasts.
class PathMacroArguments : public ::testing::Test
{
protected:
    // Folder is a member, so it is built before this body runs and its Path is already valid here.
    PathMacroArguments() { qputenv("COVASTRO_FS_TEST", QFile::encodeName(Folder.Path())); }
    ~PathMacroArguments() override { qunsetenv("COVASTRO_FS_TEST"); }

    static QString Macro(const char* relative)
    {
        return QStringLiteral("%COVASTRO_FS_TEST%/") + QString::fromUtf8(relative);
    }

    TTestFolder Folder;
};

} // namespace

TEST_F(PathMacroArguments, FileAndFolderOperationsExpandTheirPaths)
{
    EXPECT_TRUE(TKvrFile::WriteAllText(Macro("d/f.txt"), QStringLiteral("abc"),
                                       {TOptionsWriteText::CreatePath}));
    EXPECT_TRUE(QFile::exists(Folder.FilePath(QStringLiteral("d/f.txt"))));
    EXPECT_TRUE(TKvrFile::Exists(Macro("d/f.txt")));
    EXPECT_EQ(TKvrFile::GetFileSize(Macro("d/f.txt")), 5);
    EXPECT_GT(TKvrFile::GetFileDateTime(Macro("d/f.txt")), 0);
    EXPECT_TRUE(TKvrFile::IsReadable(Macro("d/f.txt")));
    EXPECT_TRUE(TKvrFile::IsWritable(Macro("d/f.txt")));
    // With 3 digits the progressive name of d/f.txt is d/f_001.txt, and it comes back with the
    // macro already expanded.
    EXPECT_EQ(TKvrFile::NomeFileProgressivo(Macro("d/f.txt"), 3),
              Folder.FilePath(QStringLiteral("d/f_001.txt")));
    EXPECT_TRUE(TKvrFile::RenameFile(Macro("d/f.txt"), Macro("d/g.txt")));
    EXPECT_TRUE(TKvrDirectory::Exists(Macro("d")));
    EXPECT_TRUE(TKvrDirectory::IsWritable(Macro("d")));
    EXPECT_TRUE(TKvrDirectory::ForceDirectories(Macro("e/f")));
    QString msg;
    EXPECT_TRUE(TKvrDirectory::ExistsEx(Macro("e/f"), msg));
    // The message carries the expanded folder path, not the macro text.
    EXPECT_EQ(msg, QStringLiteral("La cartella \"%1/e/f\" esiste.").arg(Folder.Path()));
    TFindFile find;
    find.PathFileMask = Macro("d/*.txt");
    EXPECT_EQ(find.SearchForFiles(), QStringList{Folder.FilePath(QStringLiteral("d/g.txt"))});
    // At this point d holds only g.txt, renamed above, and the test expects 1 as the answer.
    EXPECT_EQ(EliminaFileVecchi(Macro("d"), QString(), false, -1, false, -1), 1);
    Folder.WriteFile(QStringLiteral("d/h.txt"), "h");
    EXPECT_TRUE(TKvrFile::DeleteFile(Macro("d/h.txt")));
    EXPECT_FALSE(QFile::exists(Folder.FilePath(QStringLiteral("d/h.txt"))));
}

TEST_F(PathMacroArguments, TheFreeFunctionsTakeTheirTextAsItIs)
{
    // The percent signs are stripped rather than expanded, so "%TEMP%" gives "TEMP".
    EXPECT_EQ(TKvrFile::PulisciNomeFile(QStringLiteral("%TEMP%"), false, {}),
              QStringLiteral("TEMP"));
    Folder.WriteFile(QStringLiteral("x.txt"), "x");
    // x.txt exists, but the unexpanded text names no file, so the time is 0 and setting it fails.
    EXPECT_EQ(FileLastWriteTime(Macro("x.txt")), 0);
    EXPECT_FALSE(SetFileDateTime(Macro("x.txt"), 45000));
    // Only the last part of the path is taken, so the macro in front of it makes no difference.
    EXPECT_EQ(ExtractNamePart(Macro("x.txt")), QStringLiteral("x.txt"));
}

TEST(ProgramPath, FolderEndsWithASlashAndTheNameDropsItsExtensionOnRequest)
{
    EXPECT_TRUE(ProgramFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(ProgramFolder()).isDir());
    // The trailing slash lets folder and file name be joined directly into an existing path.
    EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + ProgramFileName(true)));
    EXPECT_EQ(ProgramFileName(false), QFileInfo(ProgramFileName(true)).completeBaseName());
}
