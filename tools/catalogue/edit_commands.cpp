// The tool's edit commands: set, add, remove, move, rename, new and import
// change the lines of one collection of a catalogue, check that the module
// loads the result as intended, and replace the file (or write elsewhere, or
// show the change as a diff).
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "support/catalogue_format.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_editor.h"
#include "tools/catalogue/catalogue_input.h"
#include "tools/catalogue/commands.h"
#include "tools/catalogue/edit_session.h"
#include "tools/catalogue/entry_edits.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/json_document.h"
#include "tools/catalogue/json_input.h"
#include "tools/catalogue/system_text.h"
#include "tools/catalogue/text_codec.h"
#include "tools/catalogue/tool_output.h"

namespace catalogue {
namespace commands {

size_t EntryChoice::Find(const CollectionValues& values, const std::string& display) const {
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

namespace {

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

}  // namespace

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

}  // namespace commands
}  // namespace catalogue
