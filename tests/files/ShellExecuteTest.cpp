/*
 * Runs ShellExecuteAndWait on small /bin/sh scripts written into a temporary folder and checks
 * what it answers. When waiting it answers the script's exit code, when not waiting it answers 0
 * at once, and it answers -1 when nothing could be started or no exit code exists. Script writes
 * each file with a shebang line and owner permissions and adds the execute bit only on request, so
 * several cases rely on scripts being run without it. Other tests check that parameters and the
 * working folder reach the script unchanged, and that the message pump hook keeps running during
 * the wait.
 */
#include "files/ShellExecute.h"
#include "base/MessagePump.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString Script(const TTestFolder& folder, const QString& name, const QByteArray& body,
               bool executable)
{
    const QString path = folder.WriteFile(name, "#!/bin/sh\n" + body);
    // Only owner bits are set, so a script made with executable false really lacks the execute
    // bit.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    QFile::setPermissions(path, permissions);
    return path;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // "<missing>" makes a failed comparison show that the file was absent, not that it was empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ShellExecuteAndWait, AnswersTheExitCodeOfWhatItStarted)
{
    TTestFolder folder;
    // The name contains a space; the quoted case below checks that the surrounding double quotes
    // are dropped before starting it.
    const QString exits7 = Script(folder, QStringLiteral("exits 7"), "exit 7\n", true);
    const QString plainSh = Script(folder, QStringLiteral("Kvr_Allinea1.sh"), "exit 3\n", false);
    // The file is named tool with no extension, yet the case below asks for tool.exe and expects
    // this script's exit code 4.
    Script(folder, QStringLiteral("tool"), "exit 4\n", true);
    const QString killed = Script(folder, QStringLiteral("killed.sh"), "kill -KILL $$\n", false);
    struct TCase
    {
        QString File;
        int Expected;
    };
    const TCase cases[] = {
        {exits7, 7},
        {QLatin1Char('"') + exits7 + QLatin1Char('"'), 7},
        {plainSh, 3}, // scripts run under /bin/sh even without the execute bit
        {folder.FilePath(QStringLiteral("tool.exe")), 4},
        {folder.FilePath(QStringLiteral("missing")), -1},
        {killed, -1}, // ended by a signal: there is no exit code
        {QString(), -1},
    };
    // The streamed path names the failing case in the test output.
    for (const TCase& c : cases)
        EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("open"), c.File, {}, {}, 0, true), c.Expected)
            << c.File.toStdString();
}

TEST(ShellExecuteAndWait, PassesParametersAndWorkingFolderUntouched)
{
    TTestFolder folder;
    const QString out = folder.FilePath(QStringLiteral("args.txt"));
    const QString script = Script(folder, QStringLiteral("args.sh"),
                                  "printf '%s|' \"$@\" > \"$OUT\"; pwd >> \"$OUT\"\n", false);
    // The folder name contains $dir, so any shell expansion of the working folder would change the
    // pwd line.
    const QString work = folder.FilePath(QStringLiteral("work $dir"));
    QDir().mkpath(work);
    // The output path reaches the script through the environment it inherits; it is cleared once
    // the call has returned.
    qputenv("OUT", QFile::encodeName(out));
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("open"), script,
                                  QStringLiteral("one \"two words\" $HOME"), work, 0, true),
              0);
    qunsetenv("OUT");
    // The double quotes group "two words" into one argument and $HOME arrives as literal text:
    // "one|two words|$HOME|" followed by the folder and a newline.
    EXPECT_EQ(ReadAll(out), "one|two words|$HOME|" + QFile::encodeName(work) + "\n");
}

TEST(ShellExecuteAndWait, WithoutWaitingAnswersZeroAtOnce)
{
    TTestFolder folder;
    const QString marker = folder.FilePath(QStringLiteral("ran"));
    const QString script = Script(folder, QStringLiteral("touch.sh"),
                                  "touch '" + QFile::encodeName(marker) + "'\n", false);
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("open"), script, {}, {}, 0, false), 0);
    // A missing file still answers -1 without waiting, so failing to start is reported even in
    // that mode.
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("open"), folder.FilePath(QStringLiteral("none")),
                                  {}, {}, 0, false),
              -1);
    // Polls for up to 100 × 20 ms, about two seconds, for the detached script to create its
    // marker.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(ShellExecuteAndWait, KeepsTheWindowAliveWhileWaiting)
{
    TTestFolder folder;
    const QString script = Script(folder, QStringLiteral("slow.sh"), "sleep 0.5\n", false);
    int pumped = 0;
    // The lambda captures pumped by reference, so the hook must be cleared before pumped goes out
    // of scope, as it is after the call.
    SetMessagePumpHook({[&] { ++pumped; }, {}});
    ResetMessagePumpForTesting();
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("open"), script, {}, {}, 0, true), 0);
    SetMessagePumpHook({});
    // The script sleeps half a second, so at least one hook call shows the wait kept pumping
    // instead of blocking.
    EXPECT_GT(pumped, 0);
}
