// A copy killed at random moments: every target file holds its old or its new bytes, whole.
#include "platform/ShellCopy.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int FileCount = 16;
constexpr int Kills = 50;
const char* const ChildVariable = "COVASTRO_COPY_CHILD";

QByteArray Content(const char* version, int file)
{
    // Sizes differ per file and version, so a torn file cannot look whole.
    const QByteArray unit = QByteArray(version) + QByteArray::number(file) + '|';
    return unit.repeated(60000 + file * 997 + (version[0] == 'n' ? 3001 : 0));
}

QString Name(int file)
{
    return QStringLiteral("sub%1/file %2.dll").arg(file % 3).arg(file);
}

void WriteTree(const QString& root, const char* version)
{
    for (int file = 0; file < FileCount; ++file) {
        const QString path = root + QLatin1Char('/') + Name(file);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(Content(version, file));
    }
}

// Sizes differ between the versions, so a file of the new size is one the copy has put in place.
bool AnyFileReplaced(const QString& root)
{
    for (int file = 0; file < FileCount; ++file) {
        if (QFileInfo(root + QLatin1Char('/') + Name(file)).size() == Content("new", file).size())
            return true;
    }
    return false;
}

QStringList VisibleFiles(const QString& root)
{
    QStringList names;
    for (const QString& sub : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(root + QLatin1Char('/') + sub).entryList(QDir::Files))
            names << sub + QLatin1Char('/') + name;
    }
    return names;
}

} // namespace

// Run only as the child of the test below (disabled tests are not run otherwise): copies the
// staged tree over the target.
TEST(ShellCopyKill, DISABLED_ChildCopies)
{
    const QStringList roots = qEnvironmentVariable(ChildVariable).split(QLatin1Char('\n'));
    ASSERT_EQ(roots.size(), 2);
    std::fputs("copying\n", stdout);
    std::fflush(stdout);
    PlatformShellCopy(roots[0] + QStringLiteral("/*.*"), roots[1]);
}

TEST(ShellCopyKill, EveryFileIsOldOrNewAfterAKill)
{
    TTestFolder folder;
    const QString staged = folder.FilePath(QStringLiteral("staged"));
    const QString target = folder.FilePath(QStringLiteral("server"));
    WriteTree(staged, "new");
    QRandomGenerator random(20241212);
    int mixed = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        QDir(target).removeRecursively();
        WriteTree(target, "old");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ChildVariable), staged + QLatin1Char('\n') + target);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ShellCopyKill.DISABLED_ChildCopies"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        // Kill somewhere inside the copy, not while the child is still starting.
        while (!child.readAllStandardOutput().contains("copying") && child.waitForReadyRead(5000)) {
        }
        if (kill % 2 == 0) {
            QThread::usleep(random.bounded(0, 12000));
        } else {
            // Right after the first file is in place, so that some kills surely land between
            // two files whatever the speed of this machine; the wait ends with the child.
            while (!AnyFileReplaced(target) && !child.waitForFinished(0)) {
            }
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));

        int updated = 0;
        for (int file = 0; file < FileCount; ++file) {
            QFile in(target + QLatin1Char('/') + Name(file));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << Name(file).toStdString();
            const QByteArray bytes = in.readAll();
            const bool isNew = bytes == Content("new", file);
            EXPECT_TRUE(isNew || bytes == Content("old", file))
                << "kill " << kill << ": " << Name(file).toStdString() << " is torn";
            updated += isNew ? 1 : 0;
        }
        mixed += (updated > 0 && updated < FileCount) ? 1 : 0;
        // Temporaries a kill leaves behind are hidden, so no listing of the folder shows them.
        EXPECT_EQ(VisibleFiles(target).size(), FileCount) << "kill " << kill;
    }
    RecordProperty("KillsLandingMidCopy", mixed);
    // Kills that all land before or after the copy would prove nothing about a torn tree.
    EXPECT_GE(mixed, 1);
}
