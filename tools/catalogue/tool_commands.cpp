// The commands of comobjs-catalogue: lists, searches, checks, exports,
// imports and edits run-string catalogues through the module's COM
// interfaces, as any client would. main.cpp runs it on the command line;
// the tests run it in their own process too.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/tool_commands.h"
#include "support/catalogue_format.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_input.h"
#include "tools/catalogue/cli_extras.h"
#include "tools/catalogue/edit_session.h"
#include "tools/catalogue/entry_edits.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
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
    Inform(input.display + ": note: there is no section " + section + "; the collection is empty");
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

    CollectionValues Load(const CollectionPlace& place, kit::ComPtr<DIBraktRunStrings2>* keep = nullptr) const {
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

struct NameMatch {
    std::string pattern;
    bool ignoreCase = false;
    bool Given() const { return !pattern.empty(); }
};

int RunFind(const std::string& modulePath, const std::string& file, const PlaceOptions& options, bool byId,
            int64_t wideId, const std::string& name, const NameMatch& match, bool all, Form form) {
    LONG id = 0;
    if (byId) FitsLong("--id", wideId, id);
    const CatalogueInput input = OpenCatalogue(file);
    const CollectionPlace place = PlaceOf(input, options);
    WideString wideName, widePattern;
    if (!byId && !match.Given() && !Utf8ToWide(name, wideName)) Fail(kExitUsage, "--name: not valid UTF-8");
    if (match.Given() && !Utf8ToWide(match.pattern, widePattern)) Fail(kExitUsage, "--name-match: not valid UTF-8");
    Session session(modulePath);
    kit::ComPtr<DIBraktRunStrings2> collection;
    CollectionValues source = session.Load(place, &collection);
    const std::string what = byId ? "ID " + std::to_string(id)
                                  : match.Given() ? "a name matching \"" + match.pattern + "\""
                                                  : "the name \"" + name + "\"";

    CollectionValues result;
    result.name = source.name;
    if (match.Given() || (!byId && match.ignoreCase)) {
        // Patterns and folded letters are the tool's own: the module's
        // NameFind compares exactly.
        const WideString& pattern = match.Given() ? widePattern : wideName;
        for (const EntryValues& entry : source.entries) {
            const WideString& entryName = TextOf(entry, kNameField);
            const bool hit = match.Given() ? MatchesPattern(entryName, pattern, match.ignoreCase)
                                           : EqualsIgnoringCase(entryName, pattern);
            if (!hit) continue;
            result.entries.push_back(entry);
            if (!all) break;
        }
        if (result.entries.empty()) {
            Inform(input.display + ": no entry with " + what);
            return kExitNoMatch;
        }
        PrintEntries(result, form);
        return kExitOk;
    }

    kit::UniqueBstr bstrName = MakeBstr(wideName);
    kit::ComPtr<IDispatch> found;
    HRESULT hr;
    if (all) {
        hr = byId ? collection->IDFindAll(id, found.put()) : collection->NameFindAll(bstrName.get(), found.put());
    } else {
        hr = byId ? collection->IDFind(id, found.put()) : collection->NameFind(bstrName.get(), found.put());
    }
    const char* call = all ? (byId ? "IDFindAll" : "NameFindAll") : (byId ? "IDFind" : "NameFind");
    if (hr == E_FAIL) {
        Inform(input.display + ": no entry with " + what);
        return kExitNoMatch;
    }
    Check(hr, CallFailure(call, hr));
    if (!found) Fail(kExitFailure, std::string(call) + " succeeded but gave no object");

    std::string error;
    if (all) {
        kit::ComPtr<DIBraktRunStrings2> matches = found.try_query<DIBraktRunStrings2>();
        if (!matches) Fail(kExitFailure, std::string(call) + " gave an object that is not a collection");
        Check(ReadCollection(matches.get(), result, error), error);
        if (result.entries.empty()) {
            Inform(input.display + ": no entry with " + what);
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
        // A check of more than about a second shows its steps on a terminal.
        const auto start = std::chrono::steady_clock::now();
        bool shown = false;
        if (StandardErrorIsTerminal()) {
            lint.progress = [&](const std::string& step) {
                if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
                ShowProgress(input.display + ": " + step + "...");
                shown = true;
            };
        }
        std::vector<Finding> findings;
        const bool linted = LintCatalogue(*session.source, input.display, input.narrowPath, input.bytes, lint, findings, error);
        if (shown) ShowProgress(std::string());
        lint.progress = nullptr;
        if (!linted) {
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
        Inform(input.display + ": " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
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
    CollectionValues values = session.Load(place);
    // Beside each value, the form the file writes it in, so that import keeps it.
    CatalogueText text;
    std::string error;
    if (text.Parse(input.bytes, false, error)) {
        std::string section;
        WideString wide;
        if (Utf8ToWide(CollectionSectionName(place.prefix, place.index), wide) && WideToNarrow(wide, section)) {
            AddWrittenForms(text, LayoutOf(text, text.FromNarrow(section), values.entries.size()), values);
        }
    }
    const std::string json = JsonText(CollectionToJson(values));
    if (output.empty() || output == "-") Print(json);
    else WriteWholeFile(output, json);
    return kExitOk;
}

// ---- edits ----

struct EditOptions {
    PlaceOptions place;
    std::string output;
    bool dryRun = false;

    void AddTo(CLI::App* command) {
        command->add_option("-o,--output", output,
                            "write the changed catalogue to this file (\"-\": standard output); FILE stays as it is");
        command->add_flag("--dry-run", dryRun,
                          "print the change as a unified diff (3 lines of context, the file's own line ends) "
                          "that patch -p0 and git apply take, and write nothing");
        place.AddTo(command);
    }
};

// Which entry: by ID (the first with it, as IDFind), by name (the first, as
// NameFind), or by its position.
struct EntryChoice {
    int64_t id = 0;
    std::string name;
    int64_t position = 0;
    CLI::Option* idOption = nullptr;
    CLI::Option* nameOption = nullptr;
    CLI::Option* positionOption = nullptr;

    void AddTo(CLI::App* command) {
        idOption = command->add_option("--id", id, "the entry with this ID (the first, as IDFind finds it)");
        nameOption = command->add_option("--name", name, "the entry with this name (the first, exact)");
        positionOption = command->add_option("--entry", position, "the entry at this position, from 0");
        idOption->excludes(nameOption)->excludes(positionOption);
        nameOption->excludes(positionOption);
    }
    bool Given() const { return idOption->count() + nameOption->count() + positionOption->count() > 0; }
    size_t Find(const CollectionValues& values, const std::string& display) const {
        if (positionOption->count()) {
            if (position < 0 || static_cast<uint64_t>(position) >= values.entries.size()) {
                Fail(kExitNoMatch, display + ": there is no entry " + std::to_string(position) + " (the collection has " +
                                       std::to_string(values.entries.size()) + ")");
            }
            return static_cast<size_t>(position);
        }
        WideString wide;
        LONG wanted = 0;
        if (idOption->count()) FitsLong("--id", id, wanted);
        else if (!Utf8ToWide(name, wide)) Fail(kExitUsage, "--name: not valid UTF-8");
        for (size_t i = 0; i < values.entries.size(); ++i) {
            if (idOption->count() ? NumberOf(values.entries[i], kIdField) == wanted
                                   : TextOf(values.entries[i], kNameField) == wide) {
                return i;
            }
        }
        Fail(kExitNoMatch, display + ": no entry with " +
                               (idOption->count() ? "ID " + std::to_string(wanted) : "the name \"" + name + "\""));
    }
};

template <class Describe>
int RunEdit(const std::string& modulePath, const std::string& file, const EditOptions& options, bool fileMayBeNew,
            Describe&& describe) {
    // An edit in place holds the file's commit lock from before the read to
    // after the replace, so that no other writer's version is lost between.
    std::unique_ptr<platform::FileCommitLock> lock;
    platform::FileStamp read;
    std::string narrow;
    if (file != "-" && (options.output.empty() || options.output == file) && !options.dryRun &&
        NarrowAbsolutePath(file, narrow)) {
        lock = std::make_unique<platform::FileCommitLock>(narrow);
        if (lock->error()) {
            Fail(kExitFailure, file + ": cannot write the file: " + Win32ErrorText(lock->error()) +
                                   " (taking its commit lock); nothing was written");
        }
        read = platform::GetFileStamp(lock->target().c_str());
    }
    CatalogueInput input = fileMayBeNew ? OpenCatalogueOrNew(file) : OpenCatalogue(file);
    CollectionPlace place = PlaceOf(input, options.place);
    Session session(modulePath);
    EditSession edit(*session.source, input, place, lock.get(), read);
    edit.Open();
    CatalogueEditor editor(edit.text(), edit.layout());
    std::vector<std::string> notes;
    describe(edit, editor, input, notes);
    for (const std::string& note : notes) Note(input.display + ": " + note);
    const std::string destination = options.output.empty() ? file : options.output;
    return edit.Commit(editor, destination, options.dryRun);
}

[[noreturn]] void Refuse(const std::string& where, const std::string& error) {
    Fail(kExitFindings, where + ": " + error + "; nothing was written");
}

int RunImport(const std::string& modulePath, const std::string& jsonFile, const std::string& file,
              const EditOptions& options) {
    if (jsonFile == "-" && file == "-") Fail(kExitUsage, "JSON and FILE cannot both be standard input");
    const nlohmann::json json = ReadJsonDocument(jsonFile);
    const std::string jsonShown = jsonFile == "-" ? "(standard input)" : jsonFile;
    CollectionValues document;
    bool hasName = false;
    std::string error;
    if (!CollectionFromJson(json, document, hasName, error)) {
        Fail(kExitFindings, jsonShown + ":" + error + "; nothing was written");
    }
    return RunEdit(modulePath, file, options, true,
                   [&](EditSession& edit, CatalogueEditor& editor, const CatalogueInput&, std::vector<std::string>&) {
                       // The notes name their place in the document, not in the file.
                       std::vector<std::string> notes;
                       const EditResult result = ImportCollection(edit, editor, document, hasName, notes, error);
                       for (const std::string& note : notes) Note(jsonShown + ":" + note + " (note)");
                       if (result != EditResult::Done) {
                           Fail(kExitFindings, jsonShown + ":" + error + "; nothing was written");
                       }
                   });
}

int RunSet(const std::string& modulePath, const std::string& file, const EditOptions& options,
           const EntryChoice& choice, const std::vector<std::string>& assignments) {
    std::vector<EntryKey> keys;
    EntryValues values;
    std::string error;
    if (!ParseAssignments(assignments, keys, values, error)) Fail(kExitUsage, "set: " + error);
    return RunEdit(modulePath, file, options, false,
                   [&](EditSession& edit, CatalogueEditor& editor, const CatalogueInput& input,
                       std::vector<std::string>& notes) {
                       const size_t index = choice.Find(edit.loaded(), input.display);
                       const std::string where = "entry " + std::to_string(index);
                       if (SetEntryValues(edit, editor, index, keys, values, where, notes, error) != EditResult::Done) {
                           Refuse(input.display, "the edit is refused: " + error);
                       }
                   });
}

int RunAdd(const std::string& modulePath, const std::string& file, const EditOptions& options,
           const std::vector<std::string>& assignments) {
    std::vector<EntryKey> keys;
    EntryValues values;
    std::string error;
    if (!ParseAssignments(assignments, keys, values, error)) Fail(kExitUsage, "add: " + error);
    return RunEdit(modulePath, file, options, false,
                   [&](EditSession& edit, CatalogueEditor& editor, const CatalogueInput& input,
                       std::vector<std::string>& notes) {
                       if (!edit.collectionExists()) {
                           Refuse(input.display, "there is no collection section " +
                                                     CollectionSectionName(options.place.prefix, options.place.Index()) +
                                                     "; create it with new");
                       }
                       CollectionValues document = edit.loaded();
                       document.written.clear();
                       document.entries.push_back(values);
                       if (ImportCollection(edit, editor, document, false, notes, error) != EditResult::Done) {
                           Refuse(input.display, "the edit is refused: " + error);
                       }
                   });
}

int RunRemove(const std::string& modulePath, const std::string& file, const EditOptions& options,
              const EntryChoice& choice) {
    return RunEdit(modulePath, file, options, false,
                   [&](EditSession& edit, CatalogueEditor& editor, const CatalogueInput& input,
                       std::vector<std::string>&) {
                       const size_t index = choice.Find(edit.loaded(), input.display);
                       std::string error;
                       if (!editor.RemoveEntry(index, error)) Refuse(input.display, error);
                       edit.expected.entries.erase(edit.expected.entries.begin() + static_cast<long>(index));
                   });
}

int RunMove(const std::string& modulePath, const std::string& file, const EditOptions& options,
            const EntryChoice& choice, int64_t to) {
    return RunEdit(modulePath, file, options, false,
                   [&](EditSession& edit, CatalogueEditor& editor, const CatalogueInput& input,
                       std::vector<std::string>&) {
                       const size_t from = choice.Find(edit.loaded(), input.display);
                       if (to < 0 || static_cast<uint64_t>(to) >= edit.loaded().entries.size()) {
                           Fail(kExitUsage, "--to: there is no position " + std::to_string(to) +
                                                " (the collection has " +
                                                std::to_string(edit.loaded().entries.size()) + " entries)");
                       }
                       std::string error;
                       if (!editor.MoveEntry(from, static_cast<size_t>(to), error)) Refuse(input.display, error);
                       std::vector<EntryValues>& entries = edit.expected.entries;
                       EntryValues moved = entries[from];
                       entries.erase(entries.begin() + static_cast<long>(from));
                       entries.insert(entries.begin() + static_cast<long>(to), moved);
                   });
}

int RunRename(const std::string& modulePath, const std::string& file, const EditOptions& options,
              CLI::Option* toPrefix, const std::string& newPrefix, int64_t newIndex, CLI::Option* nameGiven,
              const std::string& newName) {
    if (toPrefix->count() == 0 && nameGiven->count() == 0) {
        Fail(kExitUsage, "rename: give the new NAME, --to-prefix (and --to-index), or both\n"
                         "Run with --help for more information.");
    }
    return RunEdit(modulePath, file, options, false,
                   [&](EditSession& edit, CatalogueEditor& editor, const CatalogueInput& input,
                       std::vector<std::string>& notes) {
                       std::string error;
                       if (nameGiven->count()) {
                           WideString wide;
                           std::string stored;
                           if (!Utf8ToWide(newName, wide)) Fail(kExitUsage, "NAME: not valid UTF-8");
                           if (!StoredNameOf(wide, stored, notes, error) || !editor.SetCollectionName(stored, error)) {
                               Refuse(input.display, error);
                           }
                           edit.expected.name = wide;
                       }
                       if (toPrefix->count()) {
                           LONG index = -1;
                           FitsLong("--to-index", newIndex, index);
                           edit.moved = true;
                           edit.newPlace = PlaceOf(input, options.place);
                           edit.newPlace.prefix = newPrefix;
                           edit.newPlace.index = index;
                           if (!editor.Rename(edit.text().FromNarrow(edit.SectionNameOf(edit.newPlace)), error)) {
                               Refuse(input.display, error);
                           }
                       }
                   });
}

int RunNew(const std::string& modulePath, const std::string& file, const EditOptions& options, CLI::Option* nameGiven,
           const std::string& name) {
    return RunEdit(modulePath, file, options, true,
                   [&](EditSession& edit, CatalogueEditor& editor, const CatalogueInput& input,
                       std::vector<std::string>& notes) {
                       std::string error, stored;
                       WideString wide;
                       const bool hasName = nameGiven->count() > 0;
                       if (hasName && !Utf8ToWide(name, wide)) Fail(kExitUsage, "NAME: not valid UTF-8");
                       if (hasName && !StoredNameOf(wide, stored, notes, error)) Refuse(input.display, error);
                       if (!editor.NewCollection(hasName, stored, {}, error)) Refuse(input.display, error);
                       // A collection without a Name key loads with the name a new one has.
                       edit.expected.name = hasName ? wide : NarrowToWide(comobjs::catalogue_format::kCollectionTypeName);
                       edit.expected.entries.clear();
                   });
}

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
