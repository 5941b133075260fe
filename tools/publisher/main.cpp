// covastro-publisher: writes the update server's publication of a program folder.
#include "Publication.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// Handles --nuove-chiavi on its own: a message on stdout on success, the error on stderr and exit
// code 1 on failure.
int MakeKeys(const QString& prefix, QTextStream& err)
{
    const QString error = MakeKeyPair(prefix);
    if (!error.isEmpty()) {
        err << "covastro-publisher: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << prefix << ".key and " << prefix << ".pub written" << Qt::endl;
    return 0;
}

// Serial and validity are read only when a private key is given. An absent --serie gives empty
// text, which fails the number check, so a key without a serial is refused. A negative validity
// parses here and is refused later by Publish's own checks.
bool ReadSigningOptions(const QCommandLineParser& parser, TPublishOptions& options,
                        QTextStream& err)
{
    options.PrivateKeyFile = parser.value(QStringLiteral("chiave-privata"));
    if (options.PrivateKeyFile.isEmpty())
        return true;
    bool serialOk = false;
    bool daysOk = false;
    options.Serial = parser.value(QStringLiteral("serie")).toULongLong(&serialOk);
    options.ValidityDays = parser.value(QStringLiteral("validita-giorni")).toInt(&daysOk);
    if (!serialOk) {
        err << "covastro-publisher: --chiave-privata needs --serie with a whole number" << Qt::endl;
        return false;
    }
    if (!daysOk) {
        err << "covastro-publisher: --validita-giorni needs a whole number" << Qt::endl;
        return false;
    }
    return true;
}

} // namespace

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
    parser.addOption({QStringLiteral("chiave-privata"),
                      QStringLiteral("Ed25519 private key (PEM): also write elencofile.txt.firma."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("serie"),
                      QStringLiteral("Serial of the signed publication; must grow every time."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("validita-giorni"),
                      QStringLiteral("Days the signature stays valid (default 30)."),
                      QStringLiteral("days"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("nuove-chiavi"),
                      QStringLiteral("Make a key pair: PREFIX.key (private) and PREFIX.pub "
                                     "(public, for ChiaviPubblicheAggiornamenti), then stop."),
                      QStringLiteral("PREFIX")});
    parser.addPositionalArgument(QStringLiteral("program-folder"),
                                 QStringLiteral("Files to publish."));
    parser.addPositionalArgument(QStringLiteral("publication-folder"),
                                 QStringLiteral("Where to write."));
    // Help and unknown options are handled here by the parser, which ends the program.
    parser.process(app);
    QTextStream err(stderr);
    // Key generation is checked first, so it needs no folders.
    if (parser.isSet(QStringLiteral("nuove-chiavi")))
        return MakeKeys(parser.value(QStringLiteral("nuove-chiavi")), err);
    // Usage errors exit with 2; a failed publication exits with 1.
    if (parser.positionalArguments().size() != 2) {
        err << parser.helpText();
        return 2;
    }
    TPublishOptions options;
    options.ProgramFolder = parser.positionalArguments().at(0);
    options.PublicationFolder = parser.positionalArguments().at(1);
    options.PublicationDate = parser.value(QStringLiteral("date"));
    options.Note = parser.value(QStringLiteral("note"));
    if (!ReadSigningOptions(parser, options, err))
        return 2;
    // All further checks of the options, folders and key happen inside Publish.
    const TPublishResult result = Publish(options);
    if (!result.Ok) {
        err << "covastro-publisher: " << result.Error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << result.FileCount << " files published" << Qt::endl;
    return 0;
}
