/*
 * Tests how the shell scripts that run rclone are written and how their status file is read back.
 * QuoteForShell is checked by handing its output to a real /bin/sh. The sync script is checked
 * line by line after ScriptLines splits it, starting from the fixed fields of Command, which each
 * test changes one at a time.
 */
#include "remote/RCloneScript.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// What /bin/sh makes of the quoted text as one argument.
QString ShellArgument(const QString& quoted)
{
    // printf '%s' prints the argument as the shell parsed it, with no newline added, so stdout
    // equals the unquoted text. The 30-second wait keeps a stuck shell from hanging the test.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + quoted});
    shell.waitForFinished(30000);
    return QString::fromUtf8(shell.readAllStandardOutput());
}

TRCloneCommand Command(const QString& mode)
{
    // Fields in order: tool path, mode, source, destination, extra parameters, an empty extra
    // line, the script path that the result file names extend, and the text for the header
    // comment.
    return {QStringLiteral("/usr/bin/rclone"),
            mode,
            QStringLiteral("/srv/prog/"),
            QStringLiteral("gdrive:Backup/Bin"),
            QStringLiteral("--config /etc/r.conf"),
            QString(),
            QStringLiteral("/tmp/P/CloudSincro_20240311_174502_42_.sh"),
            QStringLiteral("11/03/2024 17:45:02 host user")};
}

QStringList ScriptLines(const TRCloneCommand& command)
{
    // The script must end with exactly one LF and hold no CR, so chopping the last character and
    // splitting gives one entry per line.
    const QString text = SyncScriptText(command);
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    return text.chopped(1).split(QLatin1Char('\n'));
}

} // namespace

TEST(QuoteForShell, TheShellReadsBackExactlyTheText)
{
    const char16_t* texts[] = {
        u"plain",
        u"two  blanks",
        u"it's",
        u"''",
        u"$HOME ${X} $(id)",
        u"`id`",
        u"a; rm -rf x",
        u"\"dq\" \\ back",
        u"new\nline",
        u"*?[a]",
        u"caffè",
        u"",
    };
    for (const char16_t* raw : texts) {
        const QString text = QString::fromUtf16(raw);
        const QString quoted = QuoteForShell(text);
        // Every result is wrapped in single quotes, the empty text too. Inside them the shell
        // expands nothing, so $, backticks, globs and line breaks come back unchanged.
        EXPECT_TRUE(quoted.startsWith(QLatin1Char('\'')) && quoted.endsWith(QLatin1Char('\'')));
        EXPECT_EQ(ShellArgument(quoted), text) << quoted.toStdString();
    }
}

TEST(SyncScript, CopyCommandLineAndItsResultFiles)
{
    const QStringList lines = ScriptLines(Command(QString()));
    // Entries 3 to 5 are blank when there is no extra line. The command at entry 6 writes its log,
    // stdout and stderr beside the script, entry 7 saves the exit code, and entry 9 deletes the
    // script itself.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.at(0), QStringLiteral("#!/bin/sh"));
    EXPECT_EQ(lines.at(1), QStringLiteral("# Sincronizzazione /srv/prog/ -> gdrive:Backup/Bin"));
    EXPECT_EQ(lines.at(2), QStringLiteral("# 11/03/2024 17:45:02 host user"));
    EXPECT_TRUE(lines.at(3).isEmpty() && lines.at(4).isEmpty() && lines.at(5).isEmpty());
    const QString b = QStringLiteral("/tmp/P/CloudSincro_20240311_174502_42_.sh");
    EXPECT_EQ(lines.at(6),
              QStringLiteral("'/usr/bin/rclone' 'copy' '/srv/prog/' "
                             "'gdrive:Backup/Bin' --verbose  --no-traverse  "
                             "--log-file '") +
                  b +
                  QStringLiteral("_log.log' --exclude '.*.copia-?????\?' --config /etc/r.conf >'") +
                  b + QStringLiteral("_out.log' 2>'") + b + QStringLiteral("_err.log'"));
    EXPECT_EQ(lines.at(7), QStringLiteral("echo $? >'") + b + QStringLiteral("_errorlevel.log'"));
    EXPECT_EQ(lines.at(9), QStringLiteral("rm -f -- '") + b + QLatin1Char('\''));
}

TEST(SyncScript, ModeDecidesTraversalAndIsWrittenAsGiven)
{
    const struct
    {
        const char* Mode;
        const char* Written;
        bool NoTraverse;
    } cases[] = {
        {"", "'copy'", true},      {"  ", "'copy'", true},    {"copy", "'copy'", true},
        {"sync", "'sync'", false}, {"SYNC", "'SYNC'", false},
    };
    // An empty or blank mode becomes copy. Any other mode is written as given, and only sync, in
    // any letter case, drops --no-traverse.
    for (const auto& c : cases) {
        const QString line = ScriptLines(Command(QLatin1String(c.Mode))).at(6);
        EXPECT_TRUE(
            line.contains(QLatin1String(" ") + QLatin1String(c.Written) + QLatin1String(" ")))
            << c.Mode;
        EXPECT_EQ(line.contains(QStringLiteral("--no-traverse")), c.NoTraverse) << c.Mode;
    }
    EXPECT_TRUE(IsSyncMode(QStringLiteral("Sync")));
    EXPECT_FALSE(IsSyncMode(QString()));
}

TEST(SyncScript, FoldersLoseATrailingBackslashOnlyAndNeverLeaveTheirQuotes)
{
    TRCloneCommand command = Command(QStringLiteral("copy"));
    command.Source = QStringLiteral("C:\\Prog\\");
    command.Destination = QStringLiteral(":local:/mnt/x/");
    // Only a trailing backslash is removed; the trailing slash of the remote stays.
    EXPECT_TRUE(
        ScriptLines(command).at(6).contains(QStringLiteral(" 'C:\\Prog' ':local:/mnt/x/' ")));

    command.Source = QStringLiteral("/srv/a'b\n; touch /tmp/pwned #");
    // The quote is closed, escaped and reopened, and the line break stays inside the command,
    // which makes 13 lines. The header comment drops the line break, so the rest of the name stays
    // in the comment.
    const QStringList lines = ScriptLines(command);
    // The line end in the name is kept inside the quotes of the command, never in the comment.
    EXPECT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.at(1),
              QStringLiteral("# Sincronizzazione /srv/a'b; touch /tmp/pwned # -> :local:/mnt/x/"));
    EXPECT_TRUE(lines.at(6).contains(QStringLiteral("'/srv/a'\\''b")));
}

TEST(SyncScript, ExtraLineStandsOnItsOwnBeforeTheCommand)
{
    TRCloneCommand command = Command(QStringLiteral("copy"));
    command.ExtraLine = QStringLiteral("export RCLONE_CONFIG=/etc/r.conf");
    const QStringList lines = ScriptLines(command);
    EXPECT_EQ(lines.at(4), command.ExtraLine);
    EXPECT_TRUE(lines.at(6).startsWith(QStringLiteral("'/usr/bin/rclone' ")));
}

TEST(ListingScript, ListsTheQuotedRemoteIntoTheOutputFile)
{
    // The prefix line comes first, then lsf with the "tp" format, --recursive, the quoted remote
    // and the parameters, appending to the output file.
    EXPECT_EQ(ListingScriptText(QStringLiteral("/usr/bin/rclone"), QStringLiteral(":local:/m n"),
                                QStringLiteral("--fast-list"), QStringLiteral("true"),
                                QStringLiteral("/tmp/o.txt")),
              QStringLiteral("true\n'/usr/bin/rclone' lsf --format \"tp\" --recursive "
                             "':local:/m n' --fast-list >> '/tmp/o.txt'\n"));
}

TEST(ResultFromStatusText, WholeNumbersOnlyAndNothingReadsAsFailure)
{
    const struct
    {
        std::optional<QString> Text;
        int Result;
    } cases[] = {
        {std::nullopt, SincroStatusUnreadable},
        {QStringLiteral("0\n"), 0},
        {QStringLiteral("3 \r\n"), 3},
        {QStringLiteral("137\n"), 137},
        {QStringLiteral(""), SincroStatusUnreadable}, // cut short before the number was written
        {QStringLiteral("x1"), SincroStatusUnreadable},
    };
    // Only a whole number is read, and trailing blanks or CR LF are allowed after it. A missing,
    // empty or other text gives SincroStatusUnreadable.
    for (const auto& c : cases)
        EXPECT_EQ(ResultFromStatusText(c.Text), c.Result)
            << c.Text.value_or(QString()).toStdString();
}
