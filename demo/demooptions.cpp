/*
 * Reads the demo's command line into demo_options_t and builds the text that --help prints.
 * OwnArguments first filters argv: it keeps the program name and the demo's own options, notes
 * "-debug", and steps over the toolkit's options together with their values. QCommandLineParser
 * then parses what is left. ParseDemoOptions works on a copy and writes Options back only after
 * every check passes, so a failure leaves the caller's values unchanged. DemoOptionList is read
 * both by the parser and by DemoOptionsHelp, so an option added there shows up in both.
 */
#include "demo/demooptions.h"

#include "app/modeltable.h"

#include <QCommandLineParser>

#include <utility>

namespace
{
// The toolkit's options as QApplication and QGuiApplication read them from argv: after one dash
// or two, a value as the next argument, or joined by '=' only where marked. The application
// object takes them itself, so the demo only steps over them. "display" and "geometry" are X11's.
struct toolkit_option_t
{
    // The option's name without dashes, compared case-sensitively with what follows the dashes.
    const char* pName;
    // True when the option takes a value; the next argument is then stepped over as well, unless
    // the value came after '='.
    bool value;
    bool joined; // "-style=Fusion" too
};
// An option missing from this table is kept and reaches the demo's parser, which rejects it unless
// it is one of the demo's own.
const toolkit_option_t ToolkitOptions[] = {{"platform", true, false},
                                           {"platformpluginpath", true, false},
                                           {"platformtheme", true, false},
                                           {"plugin", true, false},
                                           {"qwindowgeometry", true, false},
                                           {"qwindowicon", true, false},
                                           {"qwindowtitle", true, false},
                                           {"session", true, false},
                                           {"display", true, false},
                                           {"geometry", true, false},
                                           {"style", true, true},
                                           {"stylesheet", true, true},
                                           {"qmljsdebugger", true, true},
                                           {"reverse", false, false},
                                           {"widgetcount", false, false}};

// The toolkit's option that Argument is, or null; Joined when its value follows '='.
const toolkit_option_t* FindToolkitOption(const QString& Argument, bool& Joined)
{
    // The toolkit drops one dash of "--name", no more.
    const int Dashes = Argument.startsWith("--") ? 2 : Argument.startsWith('-') ? 1 : 0;
    // A word with no dash is a positional argument and is left for the parser to reject.
    if (Dashes == 0)
        return nullptr;
    // For "--style=Fusion": Dashes is 2, Name is "style=Fusion", Equals is 5, Joined becomes true
    // and Name is cut to "style".
    QStringRef Name = Argument.midRef(Dashes);
    const int Equals = Name.indexOf('=');
    Joined = Equals >= 0;
    if (Joined)
        Name = Name.left(Equals);
    // A joined form matches only entries marked joined, so "-platform=x" finds nothing and is kept
    // for the demo's parser.
    for (const toolkit_option_t& Option : ToolkitOptions)
        if (Name == QLatin1String(Option.pName) && (!Joined || Option.joined))
            return &Option;
    return nullptr;
}

// An option that has a value name takes a value; OwnArguments relies on that and on the first name
// to keep such a value whatever it looks like.
QList<QCommandLineOption> DemoOptionList()
{
    return {
        QCommandLineOption({"h", "help"}, "Prints these options and ends."),
        QCommandLineOption(
            "model", "The model: ZPR2, ZPR2TS, ZPR3, ZPR3TS (the default), ZPRLOCK or a code.",
            "NAME|CODE"),
        QCommandLineOption("firmware", "The firmware byte, 45 for version 4.5 (decimal or 0x hex).",
                           "N"),
        QCommandLineOption("features", "The feature bits (decimal or 0x hex).", "N"),
        QCommandLineOption("live", "The simulated limiter sends levels, lamps and its clock."),
        QCommandLineOption("grab", "Saves a picture of the connected window and ends.", "FILE"),
    };
}

// Value changes only on success. Base 0 also reads a leading 0 as octal, so "010" gives 8; "0x06"
// gives 6, while "256" and "-1" fail.
bool ParseByte(const QString& Text, int& Value)
{
    bool Ok = false;
    const int Parsed = Text.toInt(&Ok, 0); // base 0: "0x06" and "45" both read
    if (!Ok || Parsed < 0 || Parsed > 255)
        return false;
    Value = Parsed;
    return true;
}

// The names FindModel knows, in code order, for the --model error message.
QStringList ModelNames()
{
    QStringList Names;
    for (int c = 0; c <= 255; ++c)
        if (const model_facts_t* pModel = FindModel(static_cast<uint8_t>(c)))
            Names << pModel->pName;
    return Names;
}

// The name comparison ignores case, so "zpr3ts" and "ZPR3TS" give the same code, and a name is
// tried before the text is read as a number.
bool ParseModel(const QString& Text, int& Code)
{
    for (int c = 0; c <= 255; ++c)
    {
        const model_facts_t* pModel = FindModel(static_cast<uint8_t>(c));
        if (pModel != nullptr && Text.compare(pModel->pName, Qt::CaseInsensitive) == 0)
        {
            Code = c;
            return true;
        }
    }
    // A bare code, also one the window does not know.
    return ParseByte(Text, Code);
}

// The arguments the demo's parser sees: the program's name and all but "-debug" and the
// toolkit's options. A value of the demo's own options stays, whatever it looks like. False with
// Error when a toolkit option misses its value.
bool OwnArguments(const QStringList& Arguments, const QList<QCommandLineOption>& Own,
                  QStringList& Kept, bool& Debug, QString& Error)
{
    // Arguments.value(0) is empty when Arguments is empty, so Kept always starts with one entry,
    // which the parser takes as the program name.
    Kept = QStringList{Arguments.value(0)};
    for (int i = 1; i < Arguments.size(); ++i)
    {
        const QString& Argument = Arguments[i];
        bool TakesValue = false;
        // Only "--" with the first name counts. With "--model -platform", "-platform" is kept as
        // the model's value rather than taken for a toolkit option.
        for (const QCommandLineOption& Option : Own)
            TakesValue = TakesValue
                         || (!Option.valueName().isEmpty()
                             && Argument == "--" + Option.names().constFirst());
        // When the value is missing, the option falls through and is kept, so the parser reports
        // the missing value.
        if (TakesValue && i + 1 < Arguments.size())
        {
            Kept << Argument << Arguments[++i];
            continue;
        }
        bool Joined = false;
        const toolkit_option_t* pToolkit = FindToolkitOption(Argument, Joined);
        // ++i steps over a toolkit option's value. With "-platform offscreen", i moves to
        // "offscreen" and the loop moves past it. A flag such as "-reverse", or a joined form, is
        // dropped on its own.
        if (Argument == "-debug")
            Debug = true;
        else if (pToolkit == nullptr)
            Kept << Argument;
        else if (pToolkit->value && !Joined && ++i == Arguments.size())
        {
            Error = QString("Missing value after '%1'.").arg(Argument);
            return false;
        }
    }
    return true;
}
} // namespace

bool ParseDemoOptions(const QStringList& Arguments, demo_options_t& Options, QString& Error)
{
    const QList<QCommandLineOption> Own = DemoOptionList();
    QCommandLineParser Parser;
    Parser.addOptions(Own);
    // Read starts from the caller's values, so help and live are only ever turned on, and an
    // option that is not given keeps what Options held.
    demo_options_t Read = Options;
    QStringList Kept;
    if (!OwnArguments(Arguments, Own, Kept, Read.debug, Error))
        return false;
    if (!Parser.parse(Kept))
    {
        Error = Parser.errorText();
        return false;
    }
    // Bare words that are still left once the toolkit's options are removed are errors; only the
    // first one is named.
    if (!Parser.positionalArguments().isEmpty())
    {
        Error = QString("Unexpected argument '%1'.").arg(Parser.positionalArguments().constFirst());
        return false;
    }
    Read.help = Read.help || Parser.isSet("help");
    Read.live = Read.live || Parser.isSet("live");
    // modelCode is not checked against the known models here, so any byte passes.
    if (Parser.isSet("model") && !ParseModel(Parser.value("model"), Read.modelCode))
    {
        Error = QString("--model: '%1' is not %2 or a code from 0 to 255.")
                    .arg(Parser.value("model"), ModelNames().join(", "));
        return false;
    }
    // Both bytes share one check and one message, and the pointers write straight into Read.
    const std::pair<QString, int*> Bytes[] = {{"firmware", &Read.firmware},
                                              {"features", &Read.features}};
    for (const auto& Byte : Bytes)
    {
        if (Parser.isSet(Byte.first) && !ParseByte(Parser.value(Byte.first), *Byte.second))
        {
            Error = QString("--%1: '%2' is not a byte (0 to 255, decimal or 0x hex).")
                        .arg(Byte.first, Parser.value(Byte.first));
            return false;
        }
    }
    if (Parser.isSet("grab"))
    {
        Read.grabFile = Parser.value("grab");
        // An empty value is refused, because an empty grabFile means no picture is taken.
        if (Read.grabFile.isEmpty())
        {
            Error = "--grab needs a file name.";
            return false;
        }
    }
    Options = Read;
    return true;
}

QString DemoOptionsHelp()
{
    QString Text = "Usage: limiter-demo [options]\n"
                   "The configuration window against a simulated limiter in the same process.\n"
                   "\nOptions:\n";
    const auto Line = [&Text](const QString& Names, const QString& Description) {
        // arg(Names, -24) pads the names on the right to 24 characters so the descriptions line
        // up; a longer name pushes its description along.
        Text += QString("  %1  %2\n").arg(Names, -24).arg(Description);
    };
    for (const QCommandLineOption& Option : DemoOptionList())
    {
        QStringList Names;
        // A one-letter name gets one dash, so "h" and "help" show as "-h, --help".
        for (const QString& Name : Option.names())
            Names << (Name.size() == 1 ? "-" : "--") + Name;
        QString Shown = Names.join(", ");
        if (!Option.valueName().isEmpty())
            Shown += " " + Option.valueName();
        Line(Shown, Option.description());
    }
    // "-debug" is handled by OwnArguments and is not in DemoOptionList, so its line is added here
    // by hand.
    Line("-debug", "The window's debug pages; with --live, debug measurements too.");
    Text += "\nThe toolkit's own options (-platform NAME, --style=NAME, ...) go to it.\n";
    return Text;
}
