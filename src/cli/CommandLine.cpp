/*
 * Turns the program's argument list into a TParsedCommandLine: an action (usage error, help,
 * version or execute), plus the command and its option flags when the action is execute.
 * ParseCommandLine lets QCommandLineParser split the arguments. It then gives help and version
 * precedence over everything else, and only after that hands over to ParseCommand. ParseCommand
 * requires exactly one positional argument naming a command and checks --backup against that
 * command. Every error and the help text come from catalogue keys through _ and SafeFormat, so
 * they are translated, and an argument holding "%s" is inserted without being formatted again.
 */
#include "cli/CommandLine.h"

#include "base/TextUtils.h"
#include "base/Translate.h"

#include <QCommandLineParser>

#include <array>
#include <optional>

namespace {

using TAction = TParsedCommandLine::TAction;

// CommandNamed searches only this list; a command left out of it could not be chosen on the
// command line even though CommandName knows its name.
constexpr std::array Commands{TCommand::Check, TCommand::Run, TCommand::Backup, TCommand::List,
                              TCommand::Sync};

std::optional<TCommand> CommandNamed(const QString& name)
{
    for (const TCommand command : Commands) {
        // Names match exactly, so "Run" is unknown.
        if (CommandName(command) == name)
            return command;
    }
    return std::nullopt;
}

TParsedCommandLine UsageError(const QString& error)
{
    TParsedCommandLine parsed;
    parsed.Action = TAction::UsageError;
    parsed.Error = error;
    return parsed;
}

// Options of the parser; texts of help and errors are our own, from the catalogue.
struct TOptions
{
    QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption Version{{QStringLiteral("V"), QStringLiteral("version")}};
    QCommandLineOption Json{QStringLiteral("json")};
    QCommandLineOption Quiet{{QStringLiteral("q"), QStringLiteral("quiet")}};
    QCommandLineOption Scheduled{QStringLiteral("scheduled")};
    // Only --backup takes a value, shown as mode.
    QCommandLineOption Backup{QStringLiteral("backup"), QString(), QStringLiteral("mode")};

    void AddTo(QCommandLineParser& parser) const
    {
        parser.addOptions({Help, Version, Json, Quiet, Scheduled, Backup});
    }
};

QString ParserError(const QCommandLineParser& parser)
{
    // An unknown option is reported by its first name only. Any other parser failure wraps Qt's
    // own error text in a translated sentence.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return SafeFormat(_("opzione sconosciuta: %s"), {unknown.first()});
    return SafeFormat(_("riga di comando non valida: %s"), {parser.errorText()});
}

std::optional<TBackupMode> BackupModeNamed(const QString& name)
{
    if (name == QLatin1String("auto"))
        return TBackupMode::Auto;
    if (name == QLatin1String("require"))
        return TBackupMode::Require;
    return std::nullopt;
}

TParsedCommandLine ParseCommand(const QCommandLineParser& parser, const TOptions& options)
{
    const QStringList positional = parser.positionalArguments();
    // The checks run in a fixed order: missing command, unknown command, extra argument. So "foo
    // bar" reports the unknown command, not the extra argument.
    if (positional.isEmpty())
        return UsageError(_("manca il comando (check, run, backup, list o sync)"));
    const std::optional<TCommand> command = CommandNamed(positional.first());
    if (!command)
        return UsageError(SafeFormat(_("comando sconosciuto: %s"), {positional.first()}));
    if (positional.size() > 1)
        return UsageError(SafeFormat(_("argomento in più: %s"), {positional.at(1)}));
    TParsedCommandLine parsed;
    parsed.Action = TAction::Execute;
    parsed.Options.Command = *command;
    parsed.Options.Json = parser.isSet(options.Json);
    parsed.Options.Quiet = parser.isSet(options.Quiet);
    parsed.Options.Scheduled = parser.isSet(options.Scheduled);
    // Without --backup, Options.Backup keeps the default it has in TParsedCommandLine.
    if (!parser.isSet(options.Backup))
        return parsed;
    // --backup with any command other than run is an error, even when its value is valid.
    if (*command != TCommand::Run)
        return UsageError(_("--backup vale solo per il comando run"));
    // Only the exact lowercase words auto and require are accepted.
    const std::optional<TBackupMode> mode = BackupModeNamed(parser.value(options.Backup));
    if (!mode)
        return UsageError(SafeFormat(_("--backup vuole auto o require, non \"%s\""),
                                     {parser.value(options.Backup)}));
    parsed.Options.Backup = *mode;
    return parsed;
}

} // namespace

QString CommandName(TCommand command)
{
    switch (command) {
    case TCommand::Check:
        return QStringLiteral("check");
    case TCommand::Run:
        return QStringLiteral("run");
    case TCommand::Backup:
        return QStringLiteral("backup");
    case TCommand::List:
        return QStringLiteral("list");
    case TCommand::Sync:
        return QStringLiteral("sync");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

TParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const TOptions options;
    options.AddTo(parser);
    // parse() is used rather than process(), so the parser neither prints nor exits on failure;
    // the caller gets a UsageError result instead.
    if (!parser.parse(arguments))
        return UsageError(ParserError(parser));
    // Help is checked before version and before the command, so -h works even with a missing or
    // unknown command, and wins over -V.
    if (parser.isSet(options.Help)) {
        TParsedCommandLine parsed;
        parsed.Action = TAction::Help;
        return parsed;
    }
    if (parser.isSet(options.Version)) {
        TParsedCommandLine parsed;
        parsed.Action = TAction::Version;
        return parsed;
    }
    return ParseCommand(parser, options);
}

QString CommandLineHelp()
{
    // The whole help is one catalogue key, so translators handle it as a single entry, and its
    // option list must be kept in step with TOptions by hand.
    return _("Uso: covastro-update [opzioni] comando\n"
             "Aggiorna la cartella dei programmi (ServerDir) senza finestra.\n"
             "\n"
             "Comandi:\n"
             "  check    legge l'elenco pubblicato e lo confronta con ServerDir\n"
             "  run      copia di riserva se manca quella di oggi, lettura e aggiornamento\n"
             "  backup   copia di riserva di ServerDir\n"
             "  list     riscrive l'elenco dei file disponibili e lo copia sulla cartella remota\n"
             "  sync     rende la cartella remota uguale a ServerDir\n"
             "\n"
             "Opzioni:\n"
             "  --backup=auto|require  run: fa la copia di riserva mancante (auto, predefinito)\n"
             "                         o si ferma senza (require)\n"
             "  --json                 un documento JSON sullo standard output\n"
             "  -q, --quiet            solo gli errori\n"
             "  --scheduled            avviato dal timer: il registro lo segna come pianificato\n"
             "  -h, --help             questo aiuto\n"
             "  -V, --version          la versione\n"
             "\n"
             "Stato di uscita: 0 fatto, 100 aggiornamenti disponibili (check), 1 altro errore,\n"
             "2 uso errato, 3 configurazione mancante, 4 elenco rifiutato, 5 errore di rete,\n"
             "6 errore di installazione, 7 copia di riserva mancante, 8 altra esecuzione in "
             "corso.\n");
}
