/*
 * Tests TKvrDirectory: whether a folder exists, with a message explaining the answer; creating a
 * whole folder tree; probing whether a folder can be written by creating and removing a probe
 * file; and asking the desktop to open a folder. Probe removal is steered through
 * SetFolderProbeFaultsForTesting. TProbeFaultsScope installs a setting for one scope and clears it
 * on exit, so later tests see the default. The writability tests also check that no probe file
 * stays behind. The one exception is a case where removal is made to fail, and that leftover must
 * then be cleaned up by the next probe.
 */
#include "files/KvrDirectory.h"
#include "platform/FileProbes.h"

#include "support/RestrictedAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace {

QStringList Entries(const QString& folder)
{
    // Hidden and system entries are included so that a leftover probe with a dotted or unusual
    // name is still counted.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

// Puts a folder holding only the given program first on PATH for the scope.
class TScopedPath
{
public:
    explicit TScopedPath(const QString& folder) : FSaved(qgetenv("PATH"))
    {
        // The folder goes before the saved PATH, joined with a colon, so a program found there
        // shadows any other of the same name.
        qputenv("PATH", QFile::encodeName(folder) + ':' + FSaved);
    }
    ~TScopedPath() { qputenv("PATH", FSaved); }

private:
    QByteArray FSaved;
};

struct TProbeFaultsScope
{
    explicit TProbeFaultsScope(TFolderProbeFaults faults)
    {
        // The faults stay in effect until the destructor restores the default, empty setting.
        SetFolderProbeFaultsForTesting(std::move(faults));
    }
    ~TProbeFaultsScope() { SetFolderProbeFaultsForTesting({}); }
};

} // namespace

TEST(KvrDirectory, ExistsAnswersForFoldersAndLinksToThem)
{
    TTestFolder folder;
    const QString file = folder.WriteFile(QStringLiteral("f.txt"), "x");
    const QString link = folder.FilePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder.Path(), link));
    EXPECT_TRUE(TKvrDirectory::Exists(folder.Path()));
    // A trailing slash and a symbolic link to a folder both count as existing. A regular file does
    // not.
    EXPECT_TRUE(TKvrDirectory::Exists(folder.Path() + QStringLiteral("/")));
    EXPECT_TRUE(TKvrDirectory::Exists(link));
    EXPECT_FALSE(TKvrDirectory::Exists(file));
    EXPECT_FALSE(TKvrDirectory::Exists(folder.FilePath(QStringLiteral("none"))));
    EXPECT_FALSE(TKvrDirectory::Exists(QString()));
}

TEST(KvrDirectory, ExistsExExplainsEveryAnswer)
{
    TTestFolder folder;
    QDir().mkpath(folder.FilePath(QStringLiteral("a")));
    const QString root = folder.Path();
    struct TCase
    {
        QString Directory;
        bool Exists;
        QString Message;
    };
    // Each failing case names the deepest point that can be judged: a badly written or missing
    // drive, an unreachable share, or the last existing parent together with its first missing
    // child.
    const TCase cases[] = {
        {QString(), false, QStringLiteral("Nessuna cartella indicata.")},
        {root + QStringLiteral("/a"), true,
         QStringLiteral("La cartella \"%1/a\" esiste.").arg(root)},
        {QStringLiteral("Z:\\x"), false, QStringLiteral("L'unità \"Z:\" non esiste.")},
        {QStringLiteral("ab:\\x"), false,
         QStringLiteral("L'unità \"ab\" non è indicata correttamente.")},
        {QStringLiteral("//nohost-covastro/share/x"), false,
         QStringLiteral("La cartella \"//nohost-covastro/share\" non è accessibile.")},
        {root + QStringLiteral("/a/b/c/"), false,
         QStringLiteral("Nella cartella \"%1/a\" non esiste la cartella \"b\".").arg(root)},
        // ":" is a plain character of a name here, not a drive.
        {root + QStringLiteral("/a:b"), false,
         QStringLiteral("Nella cartella \"%1\" non esiste la cartella \"a:b\".").arg(root)},
        {QStringLiteral("/covastro-none"), false,
         QStringLiteral("Nella cartella \"/\" non esiste la cartella \"covastro-none\".")},
        {QStringLiteral("covastro-bare-none"), false,
         QStringLiteral("La cartella \"covastro-bare-none\" non esiste.")},
    };
    for (const TCase& c : cases) {
        // msg starts as "stale", so each case proves that ExistsEx overwrites it with a fresh
        // message.
        QString msg = QStringLiteral("stale");
        EXPECT_EQ(TKvrDirectory::ExistsEx(c.Directory, msg), c.Exists) << c.Directory.toStdString();
        EXPECT_EQ(msg, c.Message);
    }
}

TEST(KvrDirectory, ForceDirectoriesCreatesTheWholeTree)
{
    TTestFolder folder;
    // The path holds a blank, a dollar sign and an accented letter. Creating the same tree a
    // second time must also succeed.
    const QString deep = folder.FilePath(QStringLiteral("a b/c$d/é"));
    EXPECT_TRUE(TKvrDirectory::ForceDirectories(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(TKvrDirectory::ForceDirectories(deep));
    const QString file = folder.WriteFile(QStringLiteral("f"), "x");
    // A regular file in the way makes creation fail. An empty path throws std::invalid_argument
    // instead of returning false.
    EXPECT_FALSE(TKvrDirectory::ForceDirectories(file + QStringLiteral("/sub")));
    EXPECT_THROW(TKvrDirectory::ForceDirectories(QString()), std::invalid_argument);
}

TEST(KvrDirectory, IsWritableLeavesNoProbeBehind)
{
    TTestFolder folder;
    EXPECT_TRUE(TKvrDirectory::IsWritable(folder.Path()));
    // A successful probe must remove its own file.
    EXPECT_TRUE(Entries(folder.Path()).isEmpty());
    EXPECT_FALSE(TKvrDirectory::IsWritable(folder.FilePath(QStringLiteral("none"))));
    EXPECT_FALSE(TKvrDirectory::IsWritable(folder.WriteFile(QStringLiteral("file"), "x")));
}

TEST(KvrDirectory, IsWritableOfAReadOnlyFolderIsFalse)
{
    TTestFolder folder;
    const QString target = folder.FilePath(QStringLiteral("ro"));
    TReadOnlyFolder readOnly(target, [](const QString&) {});
    if (!readOnly.Problem().isEmpty())
        GTEST_SKIP() << "no read-only folder: " << readOnly.Problem().toStdString();
    for (const bool unnamed : {true, false}) {
        // The scope is built from !unnamed, so both kinds of probe are tried against the same
        // read-only folder, and neither may leave anything behind.
        TProbeFaultsScope faults({!unnamed, {}});
        EXPECT_FALSE(TKvrDirectory::IsWritable(target)) << unnamed;
        EXPECT_TRUE(Entries(target).isEmpty());
    }
}

TEST(KvrDirectory, IsWritableOfAFolderOfAnotherUserIsFalse)
{
    TTestFolder folder;
    const QString target = folder.FilePath(QStringLiteral("private"));
    QDir().mkpath(target);
    OpenPathToEveryone(target);
    // The owner keeps full rights while others may only list and enter the folder, so the child
    // sees it but cannot create a probe in it.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
    if (const QString why = WhyNoUnprivilegedUser(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // The child sees the folder (2) but may not write in it (1).
    const std::optional<int> answers = RunAsUnprivilegedUser([&] {
        return (TKvrDirectory::Exists(target) ? 2 : 0) |
               (TKvrDirectory::IsWritable(target) ? 1 : 0);
    });
    ASSERT_TRUE(answers.has_value());
    // 2 means Exists answered true and IsWritable answered false.
    EXPECT_EQ(*answers, 2);
    EXPECT_TRUE(Entries(target).isEmpty());
}

TEST(KvrDirectory, NamedProbeIsRemovedEvenWhenRemovalFailsAtFirst)
{
    TTestFolder folder;
    int failures = 2;
    // The removal hook fails twice with EBUSY and then really unlinks. failures goes 2, 1, 0, and
    // the third call takes it to -1.
    TProbeFaultsScope faults({true, [&](const char* path) {
                                  if (failures-- > 0) {
                                      errno = EBUSY;
                                      return -1;
                                  }
                                  return ::unlink(path);
                              }});
    EXPECT_TRUE(TKvrDirectory::IsWritable(folder.Path()));
    // A value below zero proves at least three removal attempts, so a busy removal is retried
    // rather than given up on.
    EXPECT_LT(failures, 0);
    EXPECT_TRUE(Entries(folder.Path()).isEmpty());
}

TEST(KvrDirectory, ProbeThatCannotBeRemovedNowGoesWithTheNextProbe)
{
    TTestFolder folder;
    TTraceCapture trace;
    {
        // Every removal fails with EIO, so the probe cannot be cleaned up and the folder is
        // reported as not writable.
        TProbeFaultsScope faults({true, [](const char*) {
                                      errno = EIO;
                                      return -1;
                                  }});
        EXPECT_FALSE(TKvrDirectory::IsWritable(folder.Path()));
    }
    const QStringList left = Entries(folder.Path());
    ASSERT_EQ(left.size(), 1);
    // The leftover carries the fixed probe prefix and its name is written to the trace, so it can
    // be found later.
    EXPECT_TRUE(left.first().startsWith(QStringLiteral("Palvorex")));
    EXPECT_TRUE(trace.Contains(left.first()));
    // A fresh named probe with the default removal succeeds and also removes the earlier leftover.
    TProbeFaultsScope named({true, {}});
    EXPECT_TRUE(TKvrDirectory::IsWritable(folder.Path()));
    EXPECT_TRUE(Entries(folder.Path()).isEmpty());
}

TEST(KvrDirectory, ShellExecuteOpenAsksTheDesktopToShowTheFolder)
{
    TTestFolder folder;
    const QString bin = folder.FilePath(QStringLiteral("bin"));
    const QString record = folder.FilePath(QStringLiteral("opened.txt"));
    // A fake xdg-open, placed first on PATH, records its first argument in opened.txt instead of
    // opening anything.
    folder.WriteFile(QStringLiteral("bin/xdg-open"),
                     QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") + QFile::encodeName(record) +
                         "'\n");
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const TScopedPath path(bin);
    // The dollar sign and the blank check that the folder reaches the opener as one literal
    // argument.
    const QString target = folder.FilePath(QStringLiteral("show me $x"));
    QDir().mkpath(target);
    EXPECT_EQ(TKvrDirectory::ShellExecuteOpen(QString()),
              QStringLiteral("Non è indicata alcuna cartella."));
    // A missing folder gets the same wording that ExistsEx uses for a missing child.
    QString missing = TKvrDirectory::ShellExecuteOpen(folder.FilePath(QStringLiteral("none")));
    EXPECT_EQ(missing, QStringLiteral("Nella cartella \"%1\" non esiste la cartella \"none\".")
                           .arg(folder.Path()));
    EXPECT_EQ(TKvrDirectory::ShellExecuteOpen(target),
              QStringLiteral("Aperto cartella \"%1\"").arg(target));
    // The opener runs detached; wait (bounded) for its record.
    for (int i = 0; i < 100 && !QFile::exists(record); ++i)
        ::usleep(20000);
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // The recorded argument must equal the folder path exactly, blank and dollar sign included.
    EXPECT_EQ(QFile::decodeName(opened.readAll()), target);
}
