// comobjs-catalogue: lists, searches, checks, exports and imports run-string
// catalogues through the module's COM interfaces, as any client would.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_input.h"
#include "tools/catalogue/collection_splice.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/import_catalogue.h"
#include "tools/catalogue/json_document.h"
#include "tools/catalogue/json_input.h"
#include "tools/catalogue/lint.h"
#include "tools/catalogue/catalogue_text.h"
#include "tools/catalogue/system_text.h"
#include "tools/catalogue/table_output.h"
#include "tools/catalogue/tool_output.h"

#ifndef COMOBJS_VERSION
#error "COMOBJS_VERSION comes from the project's version in CMake"
#endif

namespace catalogue {
namespace {

const char kExitCodes[] =
    "Exit codes: 0 done; 1 check found errors (or warnings with --strict), find matched nothing, or the\n"
    "JSON given to import is invalid; 2 wrong usage; 3 failure (module, file, output or COM call).\n"
    "The catalogue's collection is at section RunStrings unless --prefix/--index say otherwise:\n"
    "prefix \"^\" means no prefix, prefix P gives P.RunStrings, an index n adds \":n\".\n"
    "FILE \"-\" is standard input (or, where the tool writes, standard output).";

const char kGlobalOptions[] =
    "Global options (before the command): --module FILE (the module to load), -v/--verbose, --version, -h/--help.";

// A COM apartment for the thread, for as long as the tool runs.
class ComApartment {
public:
    ComApartment() : hr_(CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT hr_;
};

// Numbers are read as 64 bits and range-checked here, so that both builds
// refuse the same values with the same words.
bool FitsLong(const char* option, int64_t value, LONG& out) {
    if (value < INT32_MIN || value > INT32_MAX) {
        Fail(kExitUsage, std::string(option) + ": " + std::to_string(value) +
                             " lies outside the signed 32-bit range (-2147483648 to 2147483647)");
    }
    out = static_cast<LONG>(value);
    return true;
}

struct PlaceOptions {
    std::string prefix = "^";
    int64_t index = -1;
    bool cob = false;
    CLI::Option* prefixOption = nullptr;
    CLI::Option* indexOption = nullptr;

    void AddTo(CLI::App* command) {
        prefixOption = command->add_option("--prefix", prefix,
                                           "section prefix of the collection (\"^\": none, the section is RunStrings)")
                           ->capture_default_str();
        indexOption = command->add_option("--index", index, "index of the collection section (-1: none)")
                          ->capture_default_str();
        command->add_flag("--cob", cob, "load into the COB collection class instead of the plain one");
    }
    bool Given() const { return prefixOption->count() > 0 || indexOption->count() > 0; }
    LONG Index() const {
        LONG out = -1;
        FitsLong("--index", index, out);
        return out;
    }
};

bool g_verbose = false;

void Check(HRESULT hr, const std::string& error) {
    if (FAILED(hr)) Fail(kExitFailure, error);
}

CollectionPlace PlaceOf(const CatalogueInput& input, const PlaceOptions& options) {
    CollectionPlace place;
    place.file = input.narrowPath;
    place.prefix = options.prefix;
    place.index = options.Index();
    place.cob = options.cob;
    return place;
}

void NoteMissingSection(const CatalogueInput& input, const CollectionPlace& place) {
    const std::string section = CollectionSectionName(place.prefix, place.index);
    std::string narrowSection;
    WideString wide;
    if (!Utf8ToWide(section, wide) || !WideToNarrow(wide, narrowSection)) return;
    CatalogueText text;
    std::string ignored;
    if (!text.Parse(input.bytes, false, ignored) || text.FindSection(text.FromNarrow(narrowSection)) != 0) return;
    Note(input.display + ": note: there is no section " + section + "; the collection is empty");
}

struct Session {
    ComApartment apartment;
    std::unique_ptr<CollectionSource> source;

    explicit Session(const std::string& modulePath) {
        std::string error;
        source = OpenCollectionSource(modulePath, error);
        if (!source) Fail(kExitFailure, error);
        if (g_verbose) Note("collections from " + source->Describe());
    }
    ~Session() { source.reset(); }

    CollectionValues Load(const CollectionPlace& place, kit::ComPtr<DIBraktRunStrings2>* keep = nullptr) {
        kit::ComPtr<DIBraktRunStrings2> collection;
        std::string error;
        Check(LoadCollection(*source, place, collection, error), error);
        CollectionValues values;
        Check(ReadCollection(collection.get(), values, error), error);
        if (keep) *keep = collection;
        return values;
    }
};

std::string JsonText(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

enum class Form { Table, Tsv, Json };

void PrintEntries(const CollectionValues& values, Form form) {
    if (form == Form::Json) {
        Print(JsonText(CollectionToJson(values)));
    } else if (form == Form::Tsv) {
        Print(EntryTsv(values.entries));
    } else {
        Print("collection " + WideToUtf8(values.name) + ": " + std::to_string(values.entries.size()) +
              (values.entries.size() == 1 ? " entry" : " entries") + "\n" + EntryTable(values.entries));
    }
}

// ---- the subcommands ----

int RunList(const std::string& modulePath, const std::string& file, const PlaceOptions& options, Form form) {
    const CatalogueInput input = OpenCatalogue(file);
    const CollectionPlace place = PlaceOf(input, options);
    Session session(modulePath);
    NoteMissingSection(input, place);
    PrintEntries(session.Load(place), form);
    return kExitOk;
}

int RunFind(const std::string& modulePath, const std::string& file, const PlaceOptions& options, bool byId,
            int64_t wideId, const std::string& name, bool all, Form form) {
    LONG id = 0;
    if (byId) FitsLong("--id", wideId, id);
    const CatalogueInput input = OpenCatalogue(file);
    const CollectionPlace place = PlaceOf(input, options);
    WideString wideName;
    if (!byId && !Utf8ToWide(name, wideName)) Fail(kExitUsage, "--name: not valid UTF-8");
    Session session(modulePath);
    kit::ComPtr<DIBraktRunStrings2> collection;
    CollectionValues source = session.Load(place, &collection);
    kit::UniqueBstr bstrName = MakeBstr(wideName);
    const std::string what = byId ? "ID " + std::to_string(id) : "the name \"" + name + "\"";

    kit::ComPtr<IDispatch> found;
    HRESULT hr;
    if (all) {
        hr = byId ? collection->IDFindAll(id, found.put()) : collection->NameFindAll(bstrName.get(), found.put());
    } else {
        hr = byId ? collection->IDFind(id, found.put()) : collection->NameFind(bstrName.get(), found.put());
    }
    const char* call = all ? (byId ? "IDFindAll" : "NameFindAll") : (byId ? "IDFind" : "NameFind");
    if (hr == E_FAIL) {
        Note(input.display + ": no entry with " + what);
        return kExitNoMatch;
    }
    Check(hr, CallFailure(call, hr));
    if (!found) Fail(kExitFailure, std::string(call) + " succeeded but gave no object");

    CollectionValues result;
    std::string error;
    if (all) {
        kit::ComPtr<DIBraktRunStrings2> matches = found.try_query<DIBraktRunStrings2>();
        if (!matches) Fail(kExitFailure, std::string(call) + " gave an object that is not a collection");
        Check(ReadCollection(matches.get(), result, error), error);
        if (result.entries.empty()) {
            Note(input.display + ": no entry with " + what);
            return kExitNoMatch;
        }
    } else {
        EntryValues entry;
        Check(ReadEntry(found.get(), entry, error), error);
        result.entries.push_back(std::move(entry));
    }
    // The matches belong to the collection they were found in.
    result.name = source.name;
    PrintEntries(result, form);
    return kExitOk;
}

int RunCheck(const std::string& modulePath, const std::vector<std::string>& files, const PlaceOptions& options,
             bool strict, bool json) {
    LintOptions lint;
    lint.onePlace = options.Given();
    lint.prefix = options.prefix;
    lint.index = options.Index();
    lint.cob = options.cob;
    Session session(modulePath);
    int exit = kExitOk;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    std::string text;
    for (const std::string& file : files) {
        CatalogueInput input;
        std::string error;
        if (!TryOpenCatalogue(file, input, error)) {
            Note(error);
            exit = kExitFailure;
            continue;
        }
        std::vector<Finding> findings;
        if (!LintCatalogue(*session.source, input.display, input.narrowPath, input.bytes, lint, findings, error)) {
            Note(error);
            exit = kExitFailure;
            continue;
        }
        size_t errors = 0, warnings = 0;
        for (const Finding& finding : findings) {
            if (json) all.push_back(FindingToJson(finding));
            else text += FormatFinding(finding) + "\n";
            (finding.severity == Severity::Error ? errors : warnings) += 1;
        }
        Note(input.display + ": " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
             std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings"));
        if ((errors > 0 || (strict && warnings > 0)) && exit == kExitOk) exit = kExitFindings;
    }
    Print(json ? JsonText(all) : text);
    return exit;
}

int RunExport(const std::string& modulePath, const std::string& file, const PlaceOptions& options,
              const std::string& output) {
    const CatalogueInput input = OpenCatalogue(file);
    const CollectionPlace place = PlaceOf(input, options);
    Session session(modulePath);
    NoteMissingSection(input, place);
    const std::string text = JsonText(CollectionToJson(session.Load(place)));
    if (output.empty() || output == "-") Print(text);
    else WriteWholeFile(output, text);
    return kExitOk;
}

int RunImport(const std::string& modulePath, const std::string& jsonFile, const std::string& file,
              const PlaceOptions& options, const std::string& output, bool dryRun) {
    if (jsonFile == "-" && file == "-") Fail(kExitUsage, "JSON and FILE cannot both be standard input");
    const nlohmann::json document = ReadJsonDocument(jsonFile);
    // The catalogue as it is now: a missing file is a new, empty catalogue.
    CatalogueInput target = OpenCatalogueOrNew(file);
    CollectionPlace place;
    place.prefix = options.prefix;
    place.index = options.Index();
    place.cob = options.cob;
    Session session(modulePath);
    std::vector<std::string> notes;
    std::string saved, error;
    const ImportResult result = ImportCatalogue(*session.source, document, place, saved, notes, error);
    const std::string jsonShown = jsonFile == "-" ? "(standard input)" : jsonFile;
    for (const std::string& note : notes) Note(jsonShown + ":" + note + " (note)");
    if (result == ImportResult::InvalidInput) Fail(kExitFindings, jsonShown + ":" + error + "; nothing was written");
    if (result == ImportResult::Failed) Fail(kExitFailure, target.display + ": " + error + "; nothing was written");

    std::string section;
    WideString wide;
    if (!Utf8ToWide(CollectionSectionName(place.prefix, place.index), wide) || !WideToNarrow(wide, section)) {
        Fail(kExitUsage, "--prefix: the section name has no form in the catalogue's code page");
    }
    SpliceResult spliced;
    if (!SpliceCatalogueFile(target.bytes, saved, section, spliced, error)) {
        Fail(kExitFailure, target.display + ": " + error + "; nothing was written");
    }
    if (dryRun) {
        if (spliced.hunks.empty()) Note(target.display + ": nothing would change");
        else Print(FormatDiff(target.display, spliced.hunks, target.bytes.compare(0, 2, "\xFF\xFE") != 0));
        return kExitOk;
    }
    const std::string destination = output.empty() ? file : output;
    if (destination == "-") {
        Print(spliced.text);
    } else if (spliced.text == target.bytes && destination == file) {
        Note(target.display + ": already holds that collection; nothing was written");
    } else {
        WriteWholeFile(destination, spliced.text);
    }
    return kExitOk;
}

std::string Examples(const char* lines) { return std::string("Examples:\n") + lines + "\n" + kGlobalOptions + "\n" + kExitCodes; }

int Main(int argc, char** argv) {
    PrepareStandardStreams();
    CLI::App app{"Lists, searches, checks, exports and imports run-string catalogues (INI files) through the "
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

    PlaceOptions listPlace, findPlace, checkPlace, exportPlace, importPlace;
    std::string file;
    bool json = false, tsv = false;

    CLI::App* list = app.add_subcommand("list", "Print the entries of a catalogue as a table, as TSV or as JSON.");
    list->add_option("FILE", file, "catalogue INI file (\"-\": standard input)")->required();
    listPlace.AddTo(list);
    CLI::Option* listJson = list->add_flag("--json", json, "print JSON instead of a table");
    list->add_flag("--tsv", tsv, "tab-separated values, one entry per line, no header line")->excludes(listJson);
    list->footer(Examples("  comobjs-catalogue list tools.ini\n"
                          "  comobjs-catalogue list tools.ini --prefix Device --tsv | cut -f1,2"));

    CLI::App* find = app.add_subcommand("find", "Find entries by ID (IDFind) or name (NameFind); exit 1 when none matches.");
    find->add_option("FILE", file, "catalogue INI file (\"-\": standard input)")->required();
    int64_t id = 0;
    std::string name;
    bool all = false;
    CLI::Option* idOption = find->add_option("--id", id, "the ID to look for (a signed 32-bit number)");
    CLI::Option* nameOption = find->add_option("--name", name, "the name to look for (exact, case-sensitive)");
    idOption->excludes(nameOption);
    find->add_flag("--all", all, "every match (IDFindAll, NameFindAll), not only the first");
    findPlace.AddTo(find);
    CLI::Option* findJson = find->add_flag("--json", json, "print JSON instead of a table");
    find->add_flag("--tsv", tsv, "tab-separated values without a header line")->excludes(findJson);
    find->footer(Examples("  comobjs-catalogue find tools.ini --id 8\n"
                          "  comobjs-catalogue find tools.ini --name \"Scan photo\" --all --json"));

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

    CLI::App* exportCommand = app.add_subcommand("export", "Write a catalogue as JSON (UTF-8).");
    exportCommand->add_option("FILE", file, "catalogue INI file (\"-\": standard input)")->required();
    std::string output;
    exportCommand->add_option("-o,--output", output, "write to this file instead of standard output (\"-\": standard output)");
    exportCommand->add_flag("--json", json, "JSON output (the only form, and the default)");
    exportPlace.AddTo(exportCommand);
    exportCommand->footer(Examples("  comobjs-catalogue export tools.ini -o tools.json\n"
                                   "  comobjs-catalogue export tools.ini --prefix Device | less"));

    CLI::App* importCommand = app.add_subcommand(
        "import",
        "Replace one collection of a catalogue INI file with the one a JSON file holds, as the module's IniSave "
        "writes it; every other line of FILE stays as it is.");
    std::string jsonFile;
    importCommand->add_option("JSON", jsonFile, "JSON file as export writes it (\"-\": standard input)")->required();
    importCommand->add_option("FILE", file,
                              "catalogue INI file to change (created when missing; \"-\": read from standard input, "
                              "written to standard output)")
        ->required();
    std::string importOutput;
    bool dryRun = false;
    importCommand->add_option("-o,--output", importOutput,
                              "write the changed catalogue to this file (\"-\": standard output); FILE stays as it is");
    importCommand->add_flag("--dry-run", dryRun, "show what would change, as a diff, and write nothing");
    importPlace.AddTo(importCommand);
    importCommand->footer(Examples("  comobjs-catalogue import tools.json tools.ini --dry-run\n"
                                   "  comobjs-catalogue import tools.json tools.ini --prefix Device -o new.ini"));

    std::vector<std::string> args = Utf8Arguments(argc, argv);
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        return FinishOutput(ReportParseError(app, e));
    }

    int code = kExitUsage;
    try {
        const Form form = json ? Form::Json : tsv ? Form::Tsv : Form::Table;
        if (list->parsed()) {
            code = RunList(modulePath, file, listPlace, form);
        } else if (find->parsed()) {
            if (idOption->count() == 0 && nameOption->count() == 0) {
                Fail(kExitUsage, "find: give --id or --name\nRun with --help for more information.");
            }
            code = RunFind(modulePath, file, findPlace, idOption->count() > 0, id, name, all, form);
        } else if (check->parsed()) {
            code = RunCheck(modulePath, files, checkPlace, strict, json);
        } else if (exportCommand->parsed()) {
            code = RunExport(modulePath, file, exportPlace, output);
        } else if (importCommand->parsed()) {
            code = RunImport(modulePath, jsonFile, file, importPlace, importOutput, dryRun);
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

}  // namespace
}  // namespace catalogue

int main(int argc, char** argv) { return catalogue::Main(argc, argv); }
