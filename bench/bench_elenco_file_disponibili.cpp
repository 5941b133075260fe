// Full rebuild of ElencoFileDisponibili.txt for 100,000 files, beside find printing the same
// relative paths and times into a file.
#include "base/DebugTrace.h"
#include "remote/ElencoFileDisponibili.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FileCount = 100000;
constexpr int FilesPerFolder = 1000;

// Creates or truncates an empty file, then sets both its access and its modification time to
// modified, in whole seconds with zero nanoseconds.
void CreateFile(const QString& path, time_t modified)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        qFatal("cannot create the bench files");
    ::close(fd);
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ::utimensat(AT_FDCWD, name.constData(), times, 0);
}

struct TFixture
{
    QTemporaryDir Dir;
    QString Folder;
    QString FindOutput;

    TFixture()
    {
        // find converts each file's time with its own date's offset, the list with today's:
        // in UTC both agree, so the outputs can be compared.
        qputenv("TZ", "UTC");
        ::tzset();
        // find.txt lies beside srv, not inside it, so find never lists its own output.
        Folder = Dir.path() + QStringLiteral("/srv/");
        FindOutput = Dir.path() + QStringLiteral("/find.txt");
        for (int i = 0; i < FileCount; ++i) {
            const QString folder = Folder + QStringLiteral("d%1/").arg(i / FilesPerFolder);
            if (i % FilesPerFolder == 0)
                QDir().mkpath(folder);
            // Each file gets its own time, 7 seconds apart: file 0 at 1700000000, file 99999 at
            // 1700699993.
            CreateFile(folder + QStringLiteral("file%1.dll").arg(i), 1700000000 + i * 7);
        }
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

QString FindCommand(const TFixture& fixture)
{
    // Skips dot files and the list itself; %P prints each path relative to the folder, and the
    // line ends with CRLF, the same separator that SortedEntries splits on.
    return QStringLiteral(
               "find '%1' -type f ! -name '.*' ! -name ElencoFileDisponibili.txt -printf "
               "'%P\\t%TY-%Tm-%Td %TH:%TM:%.2TS\\r\\n' > '%2'")
        .arg(fixture.Folder, fixture.FindOutput);
}

bool RunFind(const TFixture& fixture)
{
    QProcess find;
    // Run through /bin/sh, because the output redirection needs a shell.
    find.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), FindCommand(fixture)});
    // Waits with no time limit; only an exit code of 0 counts as success.
    return find.waitForFinished(-1) && find.exitCode() == 0;
}

// Entry lines of either output, with "/" as the separator, in one order.
QStringList SortedEntries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only CRLF splits the lines, so output with bare newlines would compare as one long line.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    // Empty lines and lines opening with ';' are dropped, so only entries are compared.
    lines.removeIf([](const QString& line) { return line.isEmpty() || line.startsWith(u';'); });
    // Backslashes become '/', so the list's paths match find's.
    for (QString& line : lines)
        line.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Both sides are sorted, so their orders do not matter.
    lines.sort();
    return lines;
}

bool SameOutput(const TFixture& fixture)
{
    // Find runs first, then the list is rebuilt; either failure makes the outputs count as
    // different.
    if (!RunFind(fixture) || !AggiornaElencoFileDisponibili(fixture.Folder))
        return false;
    const QStringList listed = SortedEntries(fixture.Folder + ElencoFileName);
    // The count must equal FileCount too, so two empty or unreadable outputs do not pass as equal.
    return listed.size() == FileCount && listed == SortedEntries(fixture.FindOutput);
}

void BM_BaselineFindPrintf(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        if (!RunFind(fixture))
            state.SkipWithError("find failed");
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
}

void BM_AggiornaElencoFileDisponibili(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    SetTraceSink([](const QString&) {}); // the trace's cost is the debugger's, not ours
    // The check runs once, before the timed loop, so each timed round rewrites a list that already
    // exists.
    if (!SameOutput(fixture)) {
        state.SkipWithError("the list differs from find's output");
        return;
    }
    for (auto _ : state) {
        if (!AggiornaElencoFileDisponibili(fixture.Folder))
            state.SkipWithError("the list was not written");
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
    SetTraceSink({});
}

} // namespace

// Real time, because find's work happens in a child process that the benchmark's own processor
// time does not see.
BENCHMARK(BM_BaselineFindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AggiornaElencoFileDisponibili)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
