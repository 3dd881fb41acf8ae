// The command line of comobjs-catalogue: its options and help (from which
// the man page and the bash completion are written at build time), the
// suggestions for a mistyped command or option, and the dispatch to the
// read and edit commands. main.cpp runs it on the command line; the tests
// run it in their own process too.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tools/catalogue/cli_extras.h"
#include "tools/catalogue/commands.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/tool_commands.h"
#include "tools/catalogue/tool_output.h"

#ifndef COMOBJS_VERSION
#error "COMOBJS_VERSION comes from the project's version in CMake"
#endif

namespace catalogue {

bool commands::g_verbose = false;

namespace {

const char kExitCodes[] =
    "Exit codes: 0 done; 1 check found errors (or warnings with --strict), find matched nothing, the JSON\n"
    "or a value given is invalid, or an edit was refused because the file would not load as intended;\n"
    "2 wrong usage; 3 failure (module, file, output or COM call).\n"
    "The catalogue's collection is at section RunStrings unless --prefix/--index say otherwise:\n"
    "prefix \"^\" means no prefix, prefix P gives P.RunStrings, an index n adds \":n\".\n"
    "FILE \"-\" is standard input (or, where the tool writes, standard output).";

const char kGlobalOptions[] =
    "Global options (before the command): --module FILE (the module to load), -v/--verbose, -q/--quiet, --version,\n"
    "-h/--help. With \"-\" as FILE, a strings file named relative to the catalogue (.\\texts.ini) is looked up in the\n"
    "current folder.";

std::string Examples(const char* lines) { return std::string("Examples:\n") + lines + "\n" + kGlobalOptions + "\n" + kExitCodes; }

// The first word that is not a global option: the command as typed.
std::string CommandWord(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--module") {
            ++i;
            continue;
        }
        if (!arg.empty() && arg[0] == '-') continue;
        return arg;
    }
    return std::string();
}

}  // namespace

int RunTool(std::vector<std::string> args) {
    // The commands and their options, here only: the unity build puts other files after this one.
    using namespace commands;
    g_verbose = false;
    SetQuiet(false);
    CLI::App app{"Lists, searches, checks, exports, imports and edits run-string catalogues (INI files) through the "
                 "COMOBJS module.",
                 kToolName};
    app.footer(kExitCodes);
    app.set_version_flag("--version", std::string(kToolName) + " " + COMOBJS_VERSION);
    // "/name" is a file name here, never an option, on both systems.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.fallthrough();
    std::string modulePath;
    app.add_option("--module", modulePath,
                   "the module to load (comobjs.dll / libcomobjs.so); by default $COMOBJS_MODULE, "
                   "the registered classes (Windows), the module beside the tool, then the build tree's");

    app.add_flag("-v,--verbose", g_verbose, "say where the run-string classes come from");
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "leave out notes that only tell (summaries, \"nothing to change\"); errors stay");

    PlaceOptions listPlace, findPlace, checkPlace, exportPlace;
    EditOptions importEdit, setEdit, addEdit, removeEdit, moveEdit, renameEdit, newEdit;
    std::string file;
    bool json = false, tsv = false;

    CLI::App* list = app.add_subcommand("list", "Print the entries of a catalogue as a table, as TSV or as JSON.");
    list->add_option("FILE", file, "catalogue INI file (\"-\": standard input)")->required();
    listPlace.AddTo(list);
    CLI::Option* listJson = list->add_flag("--json", json, "print JSON instead of a table");
    list->add_flag("--tsv", tsv, "tab-separated values, one entry per line, no header line")->excludes(listJson);
    list->footer(Examples("  comobjs-catalogue list tools.ini\n"
                          "  comobjs-catalogue list tools.ini --prefix Device --tsv | cut -f1,2"));

    CLI::App* find = app.add_subcommand(
        "find", "Find entries by ID (IDFind), by name (NameFind) or by a name pattern; exit 1 when none matches.");
    find->add_option("FILE", file, "catalogue INI file (\"-\": standard input)")->required();
    int64_t id = 0;
    std::string name;
    NameMatch match;
    bool all = false;
    CLI::Option* idOption = find->add_option("--id", id, "the ID to look for (a signed 32-bit number)");
    CLI::Option* nameOption = find->add_option("--name", name, "the name to look for (exact, case-sensitive)");
    CLI::Option* matchOption =
        find->add_option("--name-match", match.pattern, "names matching a pattern: * any text, ? one character");
    find->add_flag("-i,--ignore-case", match.ignoreCase, "letters match without regard to case (--name, --name-match)");
    idOption->excludes(nameOption)->excludes(matchOption);
    nameOption->excludes(matchOption);
    find->add_flag("--all", all, "every match (IDFindAll, NameFindAll), not only the first");
    findPlace.AddTo(find);
    CLI::Option* findJson = find->add_flag("--json", json, "print JSON instead of a table");
    find->add_flag("--tsv", tsv, "tab-separated values without a header line")->excludes(findJson);
    find->footer(Examples("  comobjs-catalogue find tools.ini --id 8\n"
                          "  comobjs-catalogue find tools.ini --name \"Scan photo\" --all --json\n"
                          "  comobjs-catalogue find tools.ini --name-match 'scan*' --ignore-case --all"));

    CLI::App* check = app.add_subcommand(
        "check", "Lint catalogues: one line per finding, FILE:LINE: error|warning: [section] key: text.");
    std::vector<std::string> files;
    check->add_option("FILE", files, "catalogue INI files (\"-\": standard input)")->required();
    bool strict = false;
    check->add_flag("--strict", strict, "exit 1 on warnings too");
    check->add_flag("--json", json,
                    "print a JSON array, one object per finding: file, line, section, key, severity, code, text");
    checkPlace.AddTo(check);
    check->footer(std::string("Without --prefix or --index every collection section of the file is checked.\n") +
                  Examples("  comobjs-catalogue check tools.ini\n"
                           "  comobjs-catalogue check --strict --json tools.ini other.ini"));

    CLI::App* exportCommand = app.add_subcommand(
        "export", "Write a catalogue as JSON (UTF-8), with the form the file writes a value in beside it.");
    exportCommand->add_option("FILE", file, "catalogue INI file (\"-\": standard input)")->required();
    std::string output;
    exportCommand->add_option("-o,--output", output, "write to this file instead of standard output (\"-\": standard output)");
    exportCommand->add_flag("--json", json, "JSON output (the only form, and the default)");
    exportPlace.AddTo(exportCommand);
    exportCommand->footer(Examples("  comobjs-catalogue export tools.ini -o tools.json\n"
                                   "  comobjs-catalogue export tools.ini --prefix Device | less"));

    CLI::App* importCommand = app.add_subcommand(
        "import",
        "Make one collection of a catalogue hold what a JSON file holds, changing only the lines of the values "
        "that differ; references, SameAs, remarks, comments, number forms and line ends stay.");
    std::string jsonFile;
    importCommand->add_option("JSON", jsonFile, "JSON file as export writes it (\"-\": standard input)")->required();
    importCommand->add_option("FILE", file,
                              "catalogue INI file to change (created when missing; \"-\": read from standard input, "
                              "written to standard output)")
        ->required();
    importEdit.AddTo(importCommand);
    importCommand->footer(Examples("  comobjs-catalogue import tools.json tools.ini --dry-run\n"
                                   "  comobjs-catalogue import tools.json tools.ini --prefix Device -o new.ini"));

    std::vector<std::string> assignments;
    const char* fileToChange = "catalogue INI file to change (\"-\": read from standard input, written to standard output)";
    CLI::App* set = app.add_subcommand(
        "set", "Change values of one entry; a value written as @n stays a reference, an entry read through SameAs "
               "is changed at its target.");
    set->add_option("FILE", file, fileToChange)->required();
    EntryChoice setChoice;
    setChoice.AddTo(set);
    set->add_option("KEY=VALUE", assignments, "the keys to change (Name, ID, ModuleID, Exe, Params, DisplayTitle, "
                                              "DisplayMessage, VuvedID); numbers in decimal or 0x hexadecimal")
        ->required();
    setEdit.AddTo(set);
    set->footer(Examples("  comobjs-catalogue set tools.ini --id 8 Params=\"/source:glass /dpi:1200\"\n"
                         "  comobjs-catalogue set tools.ini --entry 0 DisplayTitle=@3 --dry-run"));

    CLI::App* add = app.add_subcommand("add", "Append an entry to a collection and raise its Count.");
    add->add_option("FILE", file, fileToChange)->required();
    add->add_option("KEY=VALUE", assignments, "the new entry's values (missing keys: empty texts, 0)");
    addEdit.AddTo(add);
    add->footer(Examples("  comobjs-catalogue add tools.ini Name=\"Scan slide\" ID=9 Exe=scan.exe"));

    CLI::App* remove = app.add_subcommand(
        "remove", "Take an entry out of a collection, with its comments; the entries after it are renumbered.");
    remove->add_option("FILE", file, fileToChange)->required();
    EntryChoice removeChoice;
    removeChoice.AddTo(remove);
    removeEdit.AddTo(remove);
    remove->footer(Examples("  comobjs-catalogue remove tools.ini --id 12 --dry-run"));

    CLI::App* move = app.add_subcommand("move", "Move an entry to another position, with its comments.");
    move->add_option("FILE", file, fileToChange)->required();
    EntryChoice moveChoice;
    moveChoice.AddTo(move);
    int64_t moveTo = 0;
    move->add_option("--to", moveTo, "the position it takes, from 0")->required();
    moveEdit.AddTo(move);
    move->footer(Examples("  comobjs-catalogue move tools.ini --id 12 --to 0"));

    CLI::App* rename = app.add_subcommand(
        "rename", "Give a collection a new name (its Name key), or move its sections to another prefix and index "
                  "(SameAs values that name them follow).");
    rename->add_option("FILE", file, fileToChange)->required();
    std::string newName, toPrefix = "^";
    int64_t toIndex = -1;
    CLI::Option* renameName = rename->add_option("NAME", newName, "the collection's new name");
    CLI::Option* renamePrefix = rename->add_option("--to-prefix", toPrefix, "the new section prefix (\"^\": none)");
    rename->add_option("--to-index", toIndex, "the new section index (-1: none)")->needs(renamePrefix);
    renameEdit.AddTo(rename);
    rename->footer(Examples("  comobjs-catalogue rename tools.ini \"Scanner and copier tools\"\n"
                            "  comobjs-catalogue rename tools.ini --prefix Copier --to-prefix Printer"));

    CLI::App* newCommand = app.add_subcommand("new", "Add an empty collection at the end of a catalogue.");
    newCommand->add_option("FILE", file, "catalogue INI file to change (created when missing)")->required();
    std::string collectionName;
    CLI::Option* newName2 = newCommand->add_option("NAME", collectionName, "the collection's name");
    newEdit.AddTo(newCommand);
    newCommand->footer(Examples("  comobjs-catalogue new tools.ini --prefix Device \"Device tools\""));

    CLI::App* help = app.add_subcommand("help", "Show the help of the tool or of one command.");
    std::string helpTopic;
    help->add_option("COMMAND", helpTopic, "the command to describe");

    // Written at build time from the help above: the man page and the completion script.
    if (args.size() == 1 && args[0] == "--print-man-page") {
        Print(ManPage(app, COMOBJS_VERSION));
        return FinishOutput(kExitOk);
    }
    if (args.size() == 1 && args[0] == "--print-bash-completion") {
        Print(BashCompletion(app));
        return FinishOutput(kExitOk);
    }
    const std::string word = CommandWord(args);
    const std::vector<std::string> commands = CommandNames(app);
    if (!word.empty() && std::find(commands.begin(), commands.end(), word) == commands.end()) {
        const std::string nearest = NearestName(word, commands);
        Note("unknown command \"" + word + "\"" + (nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?") +
             "\nCommands: " + [&] {
                 std::string all;
                 for (const std::string& c : commands) all += (all.empty() ? "" : ", ") + c;
                 return all;
             }() + ". Run with --help for more information.");
        return FinishOutput(kExitUsage);
    }
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ExtrasError& e) {
        // An option the command does not have: the nearest one it has.
        std::string suggestion;
        for (CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() != word) continue;
            std::vector<std::string> known = OptionNames(*command);
            const std::vector<std::string> global = OptionNames(app);
            known.insert(known.end(), global.begin(), global.end());
            for (const std::string& arg : args) {
                const std::string option = arg.substr(0, arg.find('='));
                if (option.size() < 2 || option[0] != '-' || option == "--" ||
                    std::find(known.begin(), known.end(), option) != known.end()) {
                    continue;
                }
                const std::string nearest = NearestName(option, OptionNames(*command));
                if (!nearest.empty()) suggestion = "; did you mean \"" + nearest + "\"?";
            }
        }
        Note(std::string(e.what()) + suggestion + "\nRun with --help for more information.");
        return FinishOutput(kExitUsage);
    } catch (const CLI::ParseError& e) {
        return FinishOutput(ReportParseError(app, e));
    }
    SetQuiet(quiet);

    int code = kExitUsage;
    try {
        const Form form = json ? Form::Json : tsv ? Form::Tsv : Form::Table;
        if (help->parsed()) {
            if (helpTopic.empty()) {
                Print(app.help());
            } else {
                CLI::App* command = nullptr;
                for (CLI::App* candidate : app.get_subcommands({})) {
                    if (candidate->get_name() == helpTopic) command = candidate;
                }
                if (!command) {
                    const std::string nearest = NearestName(helpTopic, commands);
                    Fail(kExitUsage, "help: unknown command \"" + helpTopic + "\"" +
                                         (nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?"));
                }
                Print(command->help());
            }
            code = kExitOk;
        } else if (list->parsed()) {
            code = RunList(modulePath, file, listPlace, form);
        } else if (find->parsed()) {
            if (idOption->count() == 0 && nameOption->count() == 0 && matchOption->count() == 0) {
                Fail(kExitUsage, "find: give --id, --name or --name-match\nRun with --help for more information.");
            }
            code = RunFind(modulePath, file, findPlace, idOption->count() > 0, id, name, match, all, form);
        } else if (check->parsed()) {
            code = RunCheck(modulePath, files, checkPlace, strict, json);
        } else if (exportCommand->parsed()) {
            code = RunExport(modulePath, file, exportPlace, output);
        } else if (importCommand->parsed()) {
            code = RunImport(modulePath, jsonFile, file, importEdit);
        } else if (set->parsed() || remove->parsed() || move->parsed()) {
            const EntryChoice& choice = set->parsed() ? setChoice : remove->parsed() ? removeChoice : moveChoice;
            if (!choice.Given()) Fail(kExitUsage, "give --id, --name or --entry\nRun with --help for more information.");
            if (set->parsed()) code = RunSet(modulePath, file, setEdit, setChoice, assignments);
            else if (remove->parsed()) code = RunRemove(modulePath, file, removeEdit, removeChoice);
            else code = RunMove(modulePath, file, moveEdit, moveChoice, moveTo);
        } else if (add->parsed()) {
            code = RunAdd(modulePath, file, addEdit, assignments);
        } else if (rename->parsed()) {
            code = RunRename(modulePath, file, renameEdit, renamePrefix, toPrefix, toIndex, renameName, newName);
        } else if (newCommand->parsed()) {
            code = RunNew(modulePath, file, newEdit, newName2, collectionName);
        }
    } catch (const Failure& failure) {
        Note(failure.message);
        code = failure.code;
    } catch (const std::bad_alloc&) {
        Note("out of memory");
        code = kExitFailure;
    } catch (const std::exception& e) {
        Note(e.what());
        code = kExitFailure;
    }
    return FinishOutput(code);
}

}  // namespace catalogue
