#include "tools/catalogue/entry_edits.h"

#include <cstdint>

#include "runstrings/text_values.h"
#include "support/catalogue_format.h"
#include "tools/catalogue/text_checks.h"

namespace catalogue {
namespace format = comobjs::catalogue_format;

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

std::string NaturalForm(const EntryValues& entry, EntryKey key) {
    if (!IsTextKey(key)) return std::to_string(NumberOf(entry, key));
    std::string narrow;
    if (!WideToNarrow(TextOf(entry, key), narrow)) return std::string();
    comobjs::EscapeLineBreaks(narrow);
    return narrow;
}

// The value of `key` in `section` as written after '=' (narrow), or false.
bool WrittenValue(const CatalogueText& text, size_t section, EntryKey key, std::string& raw) {
    const size_t line = text.KeyLine(section, KeyName(key));
    if (line == kNoLine) return false;
    raw = text.ToNarrow(text.RawValue(line));
    return true;
}

std::string StoredEntryValue(const EntryValues& entry, EntryKey key, const std::string& storedText) {
    return IsTextKey(key) ? storedText : std::to_string(NumberOf(entry, key));
}

}  // namespace

void AddWrittenForms(const CatalogueText& text, const CollectionLayout& layout, CollectionValues& loaded) {
    loaded.written.assign(loaded.entries.size(), WrittenForms());
    if (!layout.sameAs.empty()) {
        loaded.sameAs = NarrowToUtf8(text.ToNarrow(layout.sameAs));
        loaded.hasSameAs = true;
    }
    for (size_t i = 0; i < loaded.entries.size() && i < layout.entries.size(); ++i) {
        const EntryLayout& entry = layout.entries[i];
        WrittenForms& forms = loaded.written[i];
        if (!entry.sameAs.empty()) {
            forms.sameAs = NarrowToUtf8(text.ToNarrow(entry.sameAs));
            forms.hasSameAs = true;
        }
        if (entry.values == 0) continue;
        for (EntryKey key : kEntryKeys) {
            std::string raw;
            if (WrittenValue(text, entry.values, key, raw) && raw != NaturalForm(loaded.entries[i], key)) {
                forms.keys.emplace_back(key, NarrowToUtf8(raw));
            }
        }
    }
}

bool StoredFormOf(const WideString& value, const std::string& where, std::string& stored,
                  std::vector<std::string>& notes, std::string& error) {
    if (!NarrowValue(value, where, stored, error)) return false;
    const std::vector<std::string> problems = SurvivalProblems(stored);
    if (!problems.empty()) {
        error = where + ": the text " + problems.front() + ", so the catalogue cannot hold it";
        return false;
    }
    if (stored.size() > kValueLimit) {
        notes.push_back(where + ": the text is " + std::to_string(stored.size()) +
                        " bytes long; readers that keep 1023 bytes of a value cut it");
    }
    comobjs::EscapeLineBreaks(stored);
    return true;
}

bool StoredNameOf(const WideString& name, std::string& narrow, std::vector<std::string>& notes, std::string& error) {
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

namespace {

// The stored texts of every key of `entry`, in kEntryKeys order.
bool StoredEntry(const EntryValues& entry, const std::string& where, std::vector<std::string>& stored,
                 std::vector<std::string>& notes, std::string& error) {
    stored.clear();
    for (EntryKey key : kEntryKeys) {
        std::string text;
        if (IsTextKey(key)) {
            const std::string place = where + "/" + KeyName(key);
            if (!StoredFormOf(TextOf(entry, key), place, text, notes, error)) return false;
            if (const LONG n = ReferenceNumber(text)) {
                notes.push_back(place + ": the text begins with @" + std::to_string(n) +
                                "; it is kept as it stands, but a string list added to the file later would "
                                "replace it");
            }
        }
        stored.push_back(StoredEntryValue(entry, key, text));
    }
    return true;
}

// One key of an existing entry: the written form when the document changes
// it, else the value when it differs from what loads.
EditResult SetKey(EditSession& session, CatalogueEditor& editor, size_t index, EntryKey key,
                  const EntryValues& wanted, const std::string* written, const std::string& where,
                  std::vector<std::string>& notes, std::string& error) {
    const CatalogueText& text = session.text();
    const EntryLayout& layout = session.layout().entries[index];
    const EntryValues& now = session.loaded().entries[index];
    std::string raw;
    const bool hasRaw = layout.values != 0 && WrittenValue(text, layout.values, key, raw);
    const std::string place = where + "/" + KeyName(key);
    if (written && (!hasRaw ? !written->empty() : NarrowToUtf8(raw) != *written)) {
        WideString wide;
        std::string narrow;
        if (!Utf8ToWide(*written, wide) || !NarrowValue(wide, where + "/written/" + KeyName(key), narrow, error)) {
            if (error.empty()) error = where + "/written/" + KeyName(key) + ": not valid UTF-8";
            return EditResult::InvalidInput;
        }
        if (narrow.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            error = where + "/written/" + KeyName(key) + ": a line break or a NUL cannot stand in a line of the file";
            return EditResult::InvalidInput;
        }
        if (layout.values == 0) {
            error = place + ": the entry has no section in the file to write it in";
            return EditResult::InvalidInput;
        }
        return editor.SetWritten(layout.values, key, narrow, error) ? EditResult::Done : EditResult::InvalidInput;
    }
    if (SameValue(now, wanted, key)) return EditResult::Done;
    if (layout.values == 0) {
        error = place + (layout.section == 0 ? ": the entry has no section in the file (it loads empty beneath Count)"
                                             : ": the entry reads section " + NarrowToUtf8(text.ToNarrow(layout.sameAs)) +
                                                   " through SameAs, which does not exist");
        return EditResult::InvalidInput;
    }
    std::string stored;
    if (IsTextKey(key)) {
        if (!StoredFormOf(TextOf(wanted, key), place, stored, notes, error)) return EditResult::InvalidInput;
        // A reference stays one: the text behind it lives in the string list.
        const std::string literal = hasRaw ? StoredText(raw) : std::string();
        if (hasRaw && LooksLikeReference(literal) && TextOf(now, key) != NarrowToWide(literal) &&
            !LooksLikeReference(stored)) {
            error = place + ": the file writes " + Quoted(NarrowToUtf8(literal)) +
                    " here, a reference to the string list; change that text in the strings file, or give @n to "
                    "refer to another text";
            return EditResult::InvalidInput;
        }
        if (LooksLikeReference(stored)) {
            session.references.push_back(WrittenReference{index, key, NarrowToWide(stored)});
        }
    } else {
        stored = std::to_string(NumberOf(wanted, key));
    }
    if (!layout.sameAs.empty()) {
        notes.push_back(place + ": the entry reads section " + NarrowToUtf8(text.ToNarrow(layout.sameAs)) +
                        " through SameAs; the value is changed there");
    }
    return editor.SetStored(layout.values, key, stored, error) ? EditResult::Done : EditResult::InvalidInput;
}

}  // namespace

EditResult SetEntryValues(EditSession& session, CatalogueEditor& editor, size_t index,
                          const std::vector<EntryKey>& keys, const EntryValues& values, const std::string& where,
                          std::vector<std::string>& notes, std::string& error) {
    EntryValues& expected = session.expected.entries[index];
    for (EntryKey key : keys) {
        if (SetKey(session, editor, index, key, values, nullptr, where, notes, error) != EditResult::Done) {
            return EditResult::InvalidInput;
        }
        if (IsTextKey(key)) TextOf(expected, key) = TextOf(values, key);
        else NumberOf(expected, key) = NumberOf(values, key);
    }
    return EditResult::Done;
}

EditResult ImportCollection(EditSession& session, CatalogueEditor& editor, const CollectionValues& document,
                            bool hasName, std::vector<std::string>& notes, std::string& error) {
    std::string storedName;
    if (hasName && !StoredNameOf(document.name, storedName, notes, error)) return EditResult::InvalidInput;
    std::vector<std::vector<std::string>> stored(document.entries.size());
    for (size_t i = 0; i < document.entries.size(); ++i) {
        if (!StoredEntry(document.entries[i], "/entries/" + std::to_string(i), stored[i], notes, error)) {
            return EditResult::InvalidInput;
        }
    }
    CollectionValues& expected = session.expected;
    const WideString oldName = expected.name;
    expected.entries = document.entries;
    if (!session.collectionExists()) {
        // A collection without a Name key keeps the name a new one has.
        expected.name = hasName ? document.name : NarrowToWide(comobjs::catalogue_format::kCollectionTypeName);
        return editor.NewCollection(hasName, storedName, stored, error) ? EditResult::Done : EditResult::InvalidInput;
    }
    expected.name = hasName ? document.name : oldName;
    if (hasName && document.name != session.loaded().name && !editor.SetCollectionName(storedName, error)) {
        return EditResult::InvalidInput;
    }
    if (document.hasSameAs != !session.layout().sameAs.empty() ||
        (document.hasSameAs && document.sameAs != NarrowToUtf8(session.text().ToNarrow(session.layout().sameAs)))) {
        if (document.hasSameAs || !session.layout().sameAs.empty()) {
            error = "/sameAs: the collection's SameAs is changed in the file itself, not through import";
            return EditResult::InvalidInput;
        }
    }
    const size_t common = std::min(document.entries.size(), session.loaded().entries.size());
    for (size_t i = 0; i < common; ++i) {
        const std::string where = "/entries/" + std::to_string(i);
        const WrittenForms* forms = i < document.written.size() ? &document.written[i] : nullptr;
        const EntryLayout& layout = session.layout().entries[i];
        if (forms && forms->hasSameAs != !layout.sameAs.empty()) {
            error = where + "/SameAs: an entry's SameAs is changed in the file itself, not through import";
            return EditResult::InvalidInput;
        }
        for (EntryKey key : kEntryKeys) {
            const std::string* written = nullptr;
            if (forms) {
                for (const auto& [k, text] : forms->keys) {
                    if (k == key) written = &text;
                }
            }
            if (SetKey(session, editor, i, key, document.entries[i], written, where, notes, error) !=
                EditResult::Done) {
                return EditResult::InvalidInput;
            }
        }
    }
    for (size_t i = common; i < document.entries.size(); ++i) {
        if (!editor.AddEntry(stored[i], error)) return EditResult::InvalidInput;
    }
    if (document.entries.size() < session.loaded().entries.size() &&
        !editor.RemoveLastEntries(document.entries.size(), error)) {
        return EditResult::InvalidInput;
    }
    return EditResult::Done;
}

bool ParseAssignments(const std::vector<std::string>& assignments, std::vector<EntryKey>& keys, EntryValues& values,
                      std::string& error) {
    for (const std::string& assignment : assignments) {
        const size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            error = Quoted(assignment) + ": expected KEY=VALUE";
            return false;
        }
        const std::string name = assignment.substr(0, equals), value = assignment.substr(equals + 1);
        const EntryKey* known = nullptr;
        for (const EntryKey& key : kEntryKeys) {
            if (SameName(name, KeyName(key))) known = &key;
        }
        if (!known) {
            error = Quoted(name) + ": not a key of an entry (" + KeyList() + ")";
            return false;
        }
        for (EntryKey key : keys) {
            if (key == *known) {
                error = std::string(KeyName(key)) + ": given twice";
                return false;
            }
        }
        keys.push_back(*known);
        if (IsTextKey(*known)) {
            if (!Utf8ToWide(value, TextOf(values, *known))) {
                error = std::string(KeyName(*known)) + ": not valid UTF-8";
                return false;
            }
            continue;
        }
        // Decimal with a sign, or 0x and up to eight hexadecimal digits, as the module reads them.
        const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
        size_t i = hex ? 2 : (value.size() > 1 && (value[0] == '-' || value[0] == '+') ? 1 : 0);
        int64_t number = 0;
        bool ok = i < value.size() && value.size() - i <= (hex ? 8u : 10u);
        for (; ok && i < value.size(); ++i) {
            const char c = value[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : -1;
            if (hex && digit < 0 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) digit = (c | 0x20) - 'a' + 10;
            ok = digit >= 0;
            number = number * (hex ? 16 : 10) + digit;
        }
        if (!hex && !value.empty() && value[0] == '-') number = -number;
        if (hex) number = static_cast<int32_t>(static_cast<uint32_t>(number));
        if (!ok || number < INT32_MIN || number > INT32_MAX) {
            error = std::string(KeyName(*known)) + ": " + Quoted(value) +
                    " is not a signed 32-bit number (decimal, or 0x and up to eight hexadecimal digits)";
            return false;
        }
        NumberOf(values, *known) = static_cast<LONG>(number);
    }
    return true;
}

}  // namespace catalogue
