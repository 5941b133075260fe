// Update-run driver for bench/bench_update_run.sh: reads the published list and runs the update
// of a prepared folder, then prints the wall seconds the run took. With a public key it trusts
// that key, so the run checks the publication's signature, sizes and SHA-256 as well.
#include "base/DebugTrace.h"
#include "base/MemTable.h"
#include "platform/SystemInfo.h"
#include "update/UpdateScreen.h"
#include "update/UpdateSettings.h"
#include "update/UpdateWorkflow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <chrono>

namespace {

// The run reports nothing here; the benchmark is about the transfer and the checks.
class TSilentScreen : public TNullUpdateScreen
{
public:
    void Show(const QString& text) override { Lines << text; }
    bool AskYesNo(const QString&) override { return true; }
    void Warn(const QString& text) override { Lines << text; }

    QStringList Lines;
};

bool WriteConfiguration(const QString& folder, const QStringList& lines)
{
    QFile file(folder + QStringLiteral("/KvrConfigurazione.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("[palvorex_connect]\r\n" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 && arguments.size() != 4) {
        QTextStream(stderr)
            << "usage: bench_update_run <work folder> <server base address> [public key]\n";
        return 2;
    }
    const QString work = app.arguments().at(1);
    const QString serverDir = work + QStringLiteral("/server/");
    QDir().mkpath(work + QStringLiteral("/bin"));
    QDir().mkpath(work + QStringLiteral("/server.old-1")); // a backup of today
    SetProgramPathForTesting(work + QStringLiteral("/bin/covastro"));
    QStringList settings{QStringLiteral("KVRLauncher_ServerDir=") + serverDir,
                         QStringLiteral("UrlServerAggiornamenti=") + arguments.at(2)};
    if (arguments.size() == 4)
        settings << QStringLiteral("ChiaviPubblicheAggiornamenti=") + arguments.at(3);
    WriteConfiguration(work + QStringLiteral("/bin"), settings);
    WriteConfiguration(serverDir, {QStringLiteral("CartellaAggiornamenti=bench")});
    // BENCH_TRACE=1 keeps the trace, on standard error, to see why a run went as it did.
    if (qEnvironmentVariableIsEmpty("BENCH_TRACE"))
        SetTraceSink([](const QString&) {});

    TMemTable rows;
    TSilentScreen screen;
    TUpdateWorkflow workflow(rows, screen);
    workflow.SetSource({ConfiguredUpdateServerBaseUrl(), QStringLiteral("bench")});
    workflow.SetStagingFolders(
        {work + QStringLiteral("/staging/LZ"), work + QStringLiteral("/staging/UPD")});
    const auto start = std::chrono::steady_clock::now();
    workflow.LeggiSito();
    workflow.EseguiAggiornamento(modoTutti);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!screen.Lines.filter(QStringLiteral("Aggiornati ")).isEmpty()) {
        out << took.count() << Qt::endl;
        return 0;
    }
    QTextStream(stderr) << screen.Lines.join(QLatin1Char('\n')) << Qt::endl;
    return 1;
}
