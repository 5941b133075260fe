// Driver of bench_download.sh: DownloadFile for each "url<TAB>target" line of a list, timed.
#include "net/DownloadFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <chrono>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Exactly one argument, the list's path, is accepted; anything else exits with 2.
    if (app.arguments().size() != 2) {
        err << "usage: bench_download <list of url<TAB>target lines>" << Qt::endl;
        return 2;
    }
    QFile list(app.arguments().at(1));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        err << list.errorString() << Qt::endl;
        return 2;
    }
    // The whole list is read before the clock starts, so only the downloads are timed.
    const QList<QByteArray> lines = list.readAll().split('\n');
    const auto start = std::chrono::steady_clock::now();
    int files = 0;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // Blank lines, including the empty piece after a final newline, and lines without exactly
        // one tab are skipped.
        if (fields.size() != 2)
            continue;
        int status = 0;
        QString message;
        DownloadFile(QString::fromUtf8(fields.at(0)), QString::fromUtf8(fields.at(1)), status,
                     message, false);
        // The first failed download prints its message and exits with 1, with no time reported.
        if (status != 0) {
            err << message << Qt::endl;
            return 1;
        }
        // Only successful downloads are counted.
        ++files;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    out << files << " files in " << elapsed.count() << " s" << Qt::endl;
    return 0;
}
