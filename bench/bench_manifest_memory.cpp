// Peak memory of reading a downloaded manifest as the read does (line by line, then compared
// with an empty ServerDir into the list's table), for a manifest of a given number of lines.
// Prints the lines, the manifest's bytes, the peak resident memory above the program's own
// start, and that peak per byte of manifest. One process per size, so peaks do not mix.
#include "base/DebugTrace.h"
#include "base/MemTable.h"
#include "update/UpdateManifest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

qint64 PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// About 128 bytes a line, as real lists with their sub-folders.
qint64 WriteManifest(const QString& path, qint64 lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the bench manifest");
    file.write("\xEF\xBB\xBF"
               "20240301\t- Aggiornamenti Palvorex -\t\t\tVersione di prova\r\n");
    QByteArray line;
    for (qint64 n = 0; n < lines; ++n) {
        line = "programmi\\moduli\\gestione_magazzino\\d" + QByteArray::number(n / 1000) +
               "\\modulo_di_esempio_" + QByteArray::number(n) +
               ".dll\t20240220\t163000\t0123456789ABCDEF0123456789ABCDEF\r\n";
        file.write(line);
    }
    return file.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc != 2) {
        QTextStream(stderr) << "usage: bench_manifest_memory <lines>\n";
        return 2;
    }
    SetTraceSink([](const QString&) {});
    QTemporaryDir dir;
    const QString manifestPath = dir.filePath(QStringLiteral("elencofile.txt"));
    const qint64 bytes = WriteManifest(manifestPath, QByteArray(argv[1]).toLongLong());
    const QString serverDir = dir.filePath(QStringLiteral("server/"));
    const qint64 before = PeakResidentBytes();

    TManifestFile manifest = ReadManifestFile(manifestPath);
    TMemTable table;
    const TComparisonResult result = ConfrontaElenco(manifest.Lines, serverDir, table);
    const qint64 peak = PeakResidentBytes() - before;

    out << "lines " << table.RecordCount() << "  manifest " << bytes / (1024.0 * 1024.0)
        << " MiB  peak " << peak / (1024.0 * 1024.0) << " MiB  " << double(peak) / double(bytes)
        << " bytes per manifest byte  (" << result.DaAggiornare << " to update)" << Qt::endl;
    return manifest.TooLongLine == 0 && manifest.ReadError.isEmpty() ? 0 : 1;
}
