// covastro-publisher: writes the update server's publication of a program folder.
#include "Publication.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the gzip copy of every file of a program folder and the manifest elencofile.txt "
        "into a publication folder (the server's .../clienti/<folder>/bin/)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("date"), QStringLiteral("Publication date (yyyymmdd)."),
                      QStringLiteral("yyyymmdd")});
    parser.addOption({QStringLiteral("note"), QStringLiteral("Note shown by the updater."),
                      QStringLiteral("text")});
    parser.addPositionalArgument(QStringLiteral("program-folder"),
                                 QStringLiteral("Files to publish."));
    parser.addPositionalArgument(QStringLiteral("publication-folder"),
                                 QStringLiteral("Where to write."));
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 2) {
        err << parser.helpText();
        return 2;
    }
    TPublishOptions options;
    options.ProgramFolder = parser.positionalArguments().at(0);
    options.PublicationFolder = parser.positionalArguments().at(1);
    options.PublicationDate = parser.value(QStringLiteral("date"));
    options.Note = parser.value(QStringLiteral("note"));
    const TPublishResult result = Publish(options);
    if (!result.Ok) {
        err << "covastro-publisher: " << result.Error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << result.FileCount << " files published" << Qt::endl;
    return 0;
}
