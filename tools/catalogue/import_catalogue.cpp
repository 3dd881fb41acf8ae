#include "tools/catalogue/import_catalogue.h"

#include <cstdio>

#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/json_document.h"
#include "runstrings/text_values.h"
#include "tools/catalogue/catalogue_text.h"
#include "tools/catalogue/system_text.h"
#include "tools/catalogue/text_checks.h"

namespace catalogue {
namespace {

// The text in the catalogue's code page, or the first character that has no
// form there, as the user wrote it.
bool NarrowValue(const WideString& wide, const std::string& where, std::string& narrow, std::string& error) {
    if (WideToNarrow(wide, narrow)) return true;
    for (size_t i = 0; i < wide.size(); ++i) {
        // A character outside the Basic Multilingual Plane is a surrogate pair.
        const bool pair = i + 1 < wide.size() && wide[i] >= 0xD800 && wide[i] <= 0xDBFF && wide[i + 1] >= 0xDC00 &&
                          wide[i + 1] <= 0xDFFF;
        const WideString one = wide.substr(i, pair ? 2 : 1);
        std::string ignored;
        if (!WideToNarrow(one, ignored)) {
            error = where + ": the character " + DescribeCharacter(one) +
                    " has no form in the catalogue's code page (Windows-1252)";
            return false;
        }
        if (pair) ++i;
    }
    error = where + ": the text has no form in the catalogue's code page (Windows-1252)";
    return false;
}

bool CheckName(const WideString& name, std::string& narrow, std::vector<std::string>& notes, std::string& error) {
    if (!NarrowValue(name, "/name", narrow, error)) return false;
    const char* problem = nullptr;
    if (narrow.size() > kCollectionNameLimit) {
        notes.push_back("/name: the name is " + std::to_string(narrow.size()) +
                        " bytes long; readers that keep 49 bytes of a collection name cut it");
    }
    if (narrow.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) problem = "holds a line break or a NUL";
    else if (!narrow.empty() && (TrimProfileBlanks(narrow) != narrow)) problem = "has blanks at its start or end";
    else if (narrow.size() >= 2 && (narrow[0] == '"' || narrow[0] == '\'') && narrow.back() == narrow[0])
        problem = "is enclosed in quotes";
    if (problem) {
        error = std::string("/name: the name ") + problem + ", which the catalogue does not keep";
        return false;
    }
    return true;
}

// Checks every text of the document against the stored form and fills the
// narrow values in key order.
bool CheckEntries(const CollectionValues& document, std::vector<std::vector<std::string>>& narrowTexts,
                  std::vector<std::string>& notes, std::string& error) {
    for (size_t i = 0; i < document.entries.size(); ++i) {
        std::vector<std::string> texts;
        for (EntryKey key : kEntryKeys) {
            std::string narrow;
            if (IsTextKey(key)) {
                const std::string where = EntryPointer(i, key);
                if (!NarrowValue(TextOf(document.entries[i], key), where, narrow, error)) return false;
                const std::vector<std::string> problems = SurvivalProblems(narrow);
                if (!problems.empty()) {
                    error = where + ": the text " + problems.front() + ", so the catalogue cannot hold it";
                    return false;
                }
                if (narrow.size() > kValueLimit) {
                    notes.push_back(where + ": the text is " + std::to_string(narrow.size()) +
                                    " bytes long; readers that keep 1023 bytes of a value cut it");
                }
                if (const long n = ReferenceNumber(narrow)) {
                    notes.push_back(where + ": the text begins with @" + std::to_string(n) +
                                    "; it is kept as it stands, but a string list added to the file later would "
                                    "replace it");
                }
            }
            texts.push_back(std::move(narrow));
        }
        narrowTexts.push_back(std::move(texts));
    }
    return true;
}

bool WriteValue(const std::string& section, const char* key, const std::string& value, const std::string& file,
                std::string& error) {
    if (WritePrivateProfileStringA(section.c_str(), key, value.c_str(), file.c_str())) return true;
    error = "cannot write the scratch file " + NarrowToUtf8(file) + ": " + Win32ErrorText(GetLastError());
    return false;
}

// The document in the stored form, as a catalogue at prefix "^", index -1.
bool WriteStoredForm(const CollectionValues& document, bool hasName, const std::string& narrowName,
                     const std::vector<std::vector<std::string>>& narrowTexts, const std::string& file,
                     std::string& error) {
    const std::string collection = "RunStrings";
    if (hasName && !WriteValue(collection, "Name", narrowName, file, error)) return false;
    if (!WriteValue(collection, "Count", std::to_string(document.entries.size()), file, error)) return false;
    for (size_t i = 0; i < document.entries.size(); ++i) {
        const std::string section = collection + ".RunString:" + std::to_string(i);
        size_t k = 0;
        for (EntryKey key : kEntryKeys) {
            std::string value = narrowTexts[i][k];
            if (IsTextKey(key)) comobjs::EscapeLineBreaks(value);
            else value = std::to_string(NumberOf(document.entries[i], key));
            if (!WriteValue(section, KeyName(key), value, file, error)) return false;
            ++k;
        }
    }
    return true;
}

// The first place where `loaded` differs from the document, or "".
std::string FirstDifference(const CollectionValues& document, bool hasName, const CollectionValues& loaded) {
    if (hasName && loaded.name != document.name) {
        return "/name: reads back as " + Quoted(WideToUtf8(loaded.name));
    }
    if (loaded.entries.size() != document.entries.size()) {
        return "/entries: " + std::to_string(loaded.entries.size()) + " entries read back instead of " +
               std::to_string(document.entries.size());
    }
    for (size_t i = 0; i < document.entries.size(); ++i) {
        for (EntryKey key : kEntryKeys) {
            if (SameValue(document.entries[i], loaded.entries[i], key)) continue;
            return EntryPointer(i, key) + ": reads back as " +
                   (IsTextKey(key) ? Quoted(WideToUtf8(TextOf(loaded.entries[i], key)))
                                   : std::to_string(NumberOf(loaded.entries[i], key)));
        }
    }
    return std::string();
}

}  // namespace

ImportResult ImportCatalogue(CollectionSource& source, const nlohmann::json& json, const CollectionPlace& target,
                             std::string& saved, std::vector<std::string>& notes, std::string& error) {
    CollectionValues document;
    bool hasName = false;
    if (!CollectionFromJson(json, document, hasName, error)) return ImportResult::InvalidInput;
    std::string narrowName;
    if (hasName && !CheckName(document.name, narrowName, notes, error)) return ImportResult::InvalidInput;
    std::vector<std::vector<std::string>> narrowTexts;
    if (!CheckEntries(document, narrowTexts, notes, error)) return ImportResult::InvalidInput;

    ScratchFile stored;
    if (!stored.Create(error) ||
        !WriteStoredForm(document, hasName, narrowName, narrowTexts, stored.path(), error)) {
        return ImportResult::Failed;
    }
    CollectionPlace storedPlace;
    storedPlace.file = stored.path();
    storedPlace.cob = target.cob;
    kit::ComPtr<DIBraktRunStrings2> collection;
    CollectionValues loaded;
    if (FAILED(LoadCollection(source, storedPlace, collection, error)) ||
        FAILED(ReadCollection(collection.get(), loaded, error))) {
        return ImportResult::Failed;
    }
    if (std::string difference = FirstDifference(document, hasName, loaded); !difference.empty()) {
        error = difference + ", so the catalogue cannot hold the value as given";
        return ImportResult::InvalidInput;
    }

    // The module's own save, at the target's place, in a file of its own.
    ScratchFile written;
    if (!written.Create(error)) return ImportResult::Failed;
    CollectionPlace writtenPlace = target;
    writtenPlace.file = written.path();
    if (FAILED(SaveCollection(collection.get(), writtenPlace, error))) return ImportResult::Failed;
    collection = nullptr;
    kit::ComPtr<DIBraktRunStrings2> check;
    CollectionValues again;
    if (FAILED(LoadCollection(source, writtenPlace, check, error)) ||
        FAILED(ReadCollection(check.get(), again, error))) {
        return ImportResult::Failed;
    }
    if (std::string difference = FirstDifference(document, hasName, again); !difference.empty()) {
        error = "the saved catalogue does not load back the same: " + difference;
        return ImportResult::Failed;
    }
    check = nullptr;
    std::string why;
    if (!ReadRegularFile(written.path(), saved, why)) {
        error = "cannot read back the scratch file " + NarrowToUtf8(written.path()) + ": " + why;
        return ImportResult::Failed;
    }
    return ImportResult::Written;
}

}  // namespace catalogue
