// comobjs-catalogue: lists, searches, checks, exports and imports run-string
// catalogues through the module's COM interfaces, as any client would.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/import_catalogue.h"
#include "tools/catalogue/json_document.h"
#include "tools/catalogue/lint.h"
#include "tools/catalogue/profile_reader.h"
#include "tools/catalogue/table_output.h"

namespace catalogue {
namespace {

const char kExitCodes[] =
    "Exit codes: 0 done; 1 check found errors (or warnings with --strict), find matched nothing, or the\n"
    "JSON given to import is invalid; 2 wrong usage; 3 failure (module, file or COM call).\n"
    "The catalogue's collection is at section RunStrings unless --prefix/--index say otherwise:\n"
    "prefix \"^\" means no prefix, prefix P gives P.RunStrings, an index n adds \":n\".";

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

struct PlaceOptions {
    std::string prefix = "^";
    long index = -1;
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
};

bool g_verbose = false;

struct Failure {
    int code;
    std::string message;
};

[[noreturn]] void Fail(int code, const std::string& message) { throw Failure{code, message}; }

std::string NarrowFile(const std::string& utf8Name) {
    std::string narrow;
    if (!NarrowAbsolutePath(utf8Name, narrow)) {
        Fail(kExitFailure, utf8Name + ": the file name has no form in the ANSI code page");
    }
    return narrow;
}

CollectionPlace ExistingPlace(const std::string& file, const PlaceOptions& options) {
    CollectionPlace place;
    place.file = NarrowFile(file);
    if (!FileExists(place.file)) Fail(kExitFailure, file + ": the file does not exist");
    place.prefix = options.prefix;
    place.index = options.index;
    place.cob = options.cob;
    return place;
}

void NoteMissingSection(const std::string& shownFile, const CollectionPlace& place) {
    const std::string section = CollectionSectionName(place.prefix, place.index);
    std::string narrowSection;
    WideString wide;
    if (!Utf8ToWide(section, wide) || !WideToNarrow(wide, narrowSection)) return;
    for (const std::string& existing : ProfileReader(place.file).Sections()) {
        if (SameName(existing, narrowSection)) return;
    }
    std::cerr << shownFile << ": note: there is no section " << section << "; the collection is empty\n";
}

void Check(HRESULT hr, const std::string& error) {
    if (FAILED(hr)) Fail(kExitFailure, error);
}

struct Session {
    ComApartment apartment;
    std::unique_ptr<CollectionSource> source;

    explicit Session(const std::string& modulePath) {
        std::string error;
        source = OpenCollectionSource(modulePath, error);
        if (!source) Fail(kExitFailure, error);
        if (g_verbose) std::cerr << "collections from " << source->Describe() << '\n';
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

void PrintJson(std::ostream& out, const nlohmann::ordered_json& document) {
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void PrintEntries(const CollectionValues& values, bool json) {
    if (json) {
        PrintJson(std::cout, CollectionToJson(values));
        return;
    }
    std::cout << "collection " << WideToUtf8(values.name) << ": " << values.entries.size()
              << (values.entries.size() == 1 ? " entry" : " entries") << '\n';
    WriteEntryTable(std::cout, values.entries);
}

// ---- the subcommands ----

int RunList(const std::string& modulePath, const std::string& file, const PlaceOptions& options, bool json) {
    CollectionPlace place = ExistingPlace(file, options);
    Session session(modulePath);
    NoteMissingSection(file, place);
    PrintEntries(session.Load(place), json);
    return kExitOk;
}

int RunFind(const std::string& modulePath, const std::string& file, const PlaceOptions& options, bool byId, long id,
            const std::string& name, bool all, bool json) {
    CollectionPlace place = ExistingPlace(file, options);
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
    if (all && !found) Fail(kExitFailure, std::string(call) + " gave no collection: " + CallFailure(call, hr));
    if (hr == E_FAIL) {
        std::cerr << file << ": no entry with " << what << '\n';
        return kExitNoMatch;
    }
    Check(hr, CallFailure(call, hr));

    CollectionValues result;
    std::string error;
    if (all) {
        kit::ComPtr<DIBraktRunStrings2> matches = found.try_query<DIBraktRunStrings2>();
        if (!matches) Fail(kExitFailure, std::string(call) + " gave an object that is not a collection");
        Check(ReadCollection(matches.get(), result, error), error);
    } else {
        result.name = source.name;
        EntryValues entry;
        Check(ReadEntry(found.get(), entry, error), error);
        result.entries.push_back(std::move(entry));
    }
    PrintEntries(result, json);
    return kExitOk;
}

int RunCheck(const std::string& modulePath, const std::vector<std::string>& files, const PlaceOptions& options,
             bool strict) {
    LintOptions lint;
    lint.onePlace = options.Given();
    lint.prefix = options.prefix;
    lint.index = options.index;
    lint.cob = options.cob;
    std::vector<std::string> narrowFiles;
    for (const std::string& file : files) narrowFiles.push_back(NarrowFile(file));
    Session session(modulePath);
    int exit = kExitOk;
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<Finding> findings;
        std::string error;
        if (!LintCatalogue(*session.source, files[i], narrowFiles[i], lint, findings, error)) {
            std::cerr << error << '\n';
            exit = kExitFailure;
            continue;
        }
        size_t errors = 0, warnings = 0;
        for (const Finding& finding : findings) {
            std::cout << FormatFinding(finding) << '\n';
            (finding.severity == Severity::Error ? errors : warnings) += 1;
        }
        std::cerr << files[i] << ": " << errors << (errors == 1 ? " error, " : " errors, ") << warnings
                  << (warnings == 1 ? " warning" : " warnings") << '\n';
        if ((errors > 0 || (strict && warnings > 0)) && exit == kExitOk) exit = kExitFindings;
    }
    return exit;
}

int RunExport(const std::string& modulePath, const std::string& file, const PlaceOptions& options,
              const std::string& output) {
    CollectionPlace place = ExistingPlace(file, options);
    Session session(modulePath);
    NoteMissingSection(file, place);
    const nlohmann::ordered_json document = CollectionToJson(session.Load(place));
    if (output.empty() || output == "-") {
        PrintJson(std::cout, document);
        return kExitOk;
    }
    std::ostringstream text;
    PrintJson(text, document);
    std::ofstream out(std::filesystem::u8path(output), std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) Fail(kExitFailure, output + ": cannot write the file");
    return kExitOk;
}

int RunImport(const std::string& modulePath, const std::string& jsonFile, const std::string& file,
              const PlaceOptions& options) {
    std::ifstream in(std::filesystem::u8path(jsonFile), std::ios::binary);
    if (!in) Fail(kExitFailure, jsonFile + ": cannot read the file");
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        // e.what() reads "[json.exception.parse_error.101] parse error at line 3, column 5: ...".
        std::string what = e.what();
        const size_t at = what.find("parse error");
        Fail(kExitFindings, jsonFile + ": invalid JSON: " + (at == std::string::npos ? what : what.substr(at)) +
                               "; nothing was written");
    }
    CollectionPlace target;
    target.file = NarrowFile(file);
    target.prefix = options.prefix;
    target.index = options.index;
    target.cob = options.cob;
    Session session(modulePath);
    std::vector<std::string> notes;
    std::string error;
    const ImportResult result = ImportCatalogue(*session.source, document, target, notes, error);
    for (const std::string& note : notes) std::cerr << jsonFile << ":" << note << " (note)\n";
    switch (result) {
        case ImportResult::Written: return kExitOk;
        case ImportResult::InvalidInput: Fail(kExitFindings, jsonFile + ":" + error + "; nothing was written");
        case ImportResult::Failed: break;
    }
    Fail(kExitFailure, file + ": " + error + "; nothing was written");
}

int Main(int argc, char** argv) {
    PrepareStandardStreams();
    CLI::App app{"Lists, searches, checks, exports and imports run-string catalogues (INI files) through the "
                 "COMOBJS module.",
                 "comobjs-catalogue"};
    app.footer(kExitCodes);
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
    bool json = false;

    CLI::App* list = app.add_subcommand("list", "Print the entries of a catalogue as a table or as JSON.");
    list->add_option("FILE", file, "catalogue INI file")->required();
    listPlace.AddTo(list);
    list->add_flag("--json", json, "print JSON instead of a table");

    CLI::App* find = app.add_subcommand("find", "Find entries by ID (IDFind) or name (NameFind); exit 1 when none matches.");
    find->add_option("FILE", file, "catalogue INI file")->required();
    long id = 0;
    std::string name;
    bool all = false;
    CLI::Option* idOption = find->add_option("--id", id, "the ID to look for");
    CLI::Option* nameOption = find->add_option("--name", name, "the name to look for (exact, case-sensitive)");
    idOption->excludes(nameOption);
    find->add_flag("--all", all, "every match (IDFindAll, NameFindAll), not only the first");
    findPlace.AddTo(find);
    find->add_flag("--json", json, "print JSON instead of a table");

    CLI::App* check = app.add_subcommand(
        "check", "Lint catalogues: one line per finding, FILE:SECTION:KEY: error|warning: text.");
    std::vector<std::string> files;
    check->add_option("FILE", files, "catalogue INI files")->required();
    bool strict = false;
    check->add_flag("--strict", strict, "exit 1 on warnings too");
    checkPlace.AddTo(check);
    check->footer(std::string("Without --prefix or --index every collection section of the file is checked.\n") +
                  kExitCodes);

    CLI::App* exportCommand = app.add_subcommand("export", "Write a catalogue as JSON (UTF-8).");
    exportCommand->add_option("FILE", file, "catalogue INI file")->required();
    std::string output;
    exportCommand->add_option("-o,--output", output, "write to this file instead of standard output");
    exportCommand->add_flag("--json", json, "JSON output (the only form, and the default)");
    exportPlace.AddTo(exportCommand);

    CLI::App* importCommand = app.add_subcommand(
        "import", "Write a catalogue INI file from JSON through the module's IniSave; FILE is replaced whole.");
    std::string jsonFile;
    importCommand->add_option("JSON", jsonFile, "JSON file as export writes it")->required();
    importCommand->add_option("FILE", file, "catalogue INI file to write")->required();
    importPlace.AddTo(importCommand);

    for (CLI::App* command : {list, find, check, exportCommand, importCommand}) {
        if (command != check) command->footer(kExitCodes);
    }

    std::vector<std::string> args = Utf8Arguments(argc, argv);
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, std::cout, std::cerr);
        return code == 0 ? kExitOk : kExitUsage;
    }

    try {
        if (list->parsed()) return RunList(modulePath, file, listPlace, json);
        if (find->parsed()) {
            if (idOption->count() == 0 && nameOption->count() == 0) {
                std::cerr << "find: give --id or --name\nRun with --help for more information.\n";
                return kExitUsage;
            }
            return RunFind(modulePath, file, findPlace, idOption->count() > 0, id, name, all, json);
        }
        if (check->parsed()) return RunCheck(modulePath, files, checkPlace, strict);
        if (exportCommand->parsed()) return RunExport(modulePath, file, exportPlace, output);
        if (importCommand->parsed()) return RunImport(modulePath, jsonFile, file, importPlace);
    } catch (const Failure& failure) {
        std::cerr << failure.message << '\n';
        return failure.code;
    } catch (const std::bad_alloc&) {
        std::cerr << "out of memory\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return kExitFailure;
    }
    return kExitUsage;
}

}  // namespace
}  // namespace catalogue

int main(int argc, char** argv) { return catalogue::Main(argc, argv); }
