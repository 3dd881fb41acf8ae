// The tool's read commands: list, find, check and export print what the
// module loads from a catalogue, through its COM interfaces as any client
// would.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_editor.h"
#include "tools/catalogue/catalogue_input.h"
#include "tools/catalogue/catalogue_text.h"
#include "tools/catalogue/cli_extras.h"
#include "tools/catalogue/commands.h"
#include "tools/catalogue/entry_edits.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/json_document.h"
#include "tools/catalogue/lint.h"
#include "tools/catalogue/system_text.h"
#include "tools/catalogue/table_output.h"
#include "tools/catalogue/text_codec.h"
#include "tools/catalogue/tool_output.h"

namespace catalogue {
namespace commands {
namespace {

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

std::string JsonText(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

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

}  // namespace

int RunList(const std::string& modulePath, const std::string& file, const PlaceOptions& options, Form form) {
    const CatalogueInput input = OpenCatalogue(file);
    const CollectionPlace place = PlaceOf(input, options);
    Session session(modulePath);
    NoteMissingSection(input, place);
    PrintEntries(session.Load(place), form);
    return kExitOk;
}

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

}  // namespace commands
}  // namespace catalogue
