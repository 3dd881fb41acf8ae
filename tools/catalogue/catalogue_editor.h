// Edits of one collection of a catalogue file, as changes of single lines:
// a value's line keeps its key as written, its remark and its number form;
// a removed or moved entry takes its comments along and the sections after
// it are renumbered in place; what no edit names is not touched. Values are
// given in their stored form (narrow, line breaks as the file holds them).
//
// The editor knows where things are in the file; whether the result loads
// as intended is checked by the caller through the module (edit_session.h).
#pragma once

#include <string>
#include <vector>

#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_text.h"
#include "tools/catalogue/line_changes.h"

namespace catalogue {

// Where one entry's values are: its own section, or the one it names with SameAs.
struct EntryLayout {
    size_t section = 0;  // 0: the section is missing (the entry loads empty)
    size_t values = 0;   // 0: missing (or the SameAs target is)
    std::string sameAs;  // the SameAs value as written (document text), or ""
};

// A collection as the file lays it out (names in document text).
struct CollectionLayout {
    std::string sectionName;  // as the module composes it
    size_t section = 0;       // 0: missing
    size_t values = 0;        // the section its keys come from, after SameAs
    std::string valuesName;   // the name its entry sections are beneath
    std::string sameAs;
    std::vector<EntryLayout> entries;  // as many as the module loads
};

// The name of entry `index`'s section beneath `collection`.
std::string EntrySectionName(const std::string& collection, size_t index);
// The section named by `section`'s SameAs (one step), or 0 when none or missing.
std::string SameAsOf(const CatalogueText& text, size_t section);

CollectionLayout LayoutOf(const CatalogueText& text, const std::string& sectionName, size_t loadedEntries);

class CatalogueEditor {
public:
    CatalogueEditor(const CatalogueText& text, CollectionLayout layout);

    // Each returns false with `error` (the reason, for the user) and changes nothing then.
    // A value of `key` in `section`; a missing key gets a line after the section's last key.
    bool SetStored(size_t section, EntryKey key, const std::string& stored, std::string& error);
    // The value of `key` as written after '=', whole (remark and quotes included).
    bool SetWritten(size_t section, EntryKey key, const std::string& raw, std::string& error);
    bool SetCollectionName(const std::string& stored, std::string& error);
    // `stored`: one stored value per key, in kEntryKeys order.
    bool AddEntry(const std::vector<std::string>& stored, std::string& error);
    bool RemoveEntry(size_t index, std::string& error);
    bool RemoveLastEntries(size_t keep, std::string& error);
    bool MoveEntry(size_t from, size_t to, std::string& error);
    // The collection's sections under a new name; SameAs values that named
    // them follow.
    bool Rename(const std::string& newSectionName, std::string& error);
    // A new collection at the end of the file.
    bool NewCollection(bool hasName, const std::string& storedName,
                       const std::vector<std::vector<std::string>>& entries, std::string& error);

    // Puts the pending Count in place and orders the changes.
    bool Finish(std::string& error);

    const CollectionLayout& layout() const { return layout_; }
    const ChangeSet& changes() const { return changes_; }

private:
    std::string Line(const std::string& content) const { return content + newLineEnd_; }
    std::string Doc(const std::string& narrow) const { return text_.FromNarrow(narrow); }
    bool SetRaw(size_t section, const char* key, bool number, const std::string& stored, std::string& error);
    size_t AddedEntriesAt();
    std::string HeaderWithName(size_t header, const std::string& name) const;
    std::string HeaderOfEntry(size_t header, size_t index) const;
    // The lines of entry section `section`'s block: its comments above it to
    // the blank lines after its last key.
    void BlockOf(size_t section, size_t& first, size_t& last) const;
    std::vector<std::string> EntryLines(size_t index, const std::vector<std::string>& stored) const;
    std::vector<std::string> Separated(std::vector<std::string> lines) const;
    void RenumberHeaders(size_t from, size_t to, long shift);

    const CatalogueText& text_;
    CollectionLayout layout_;
    ChangeSet changes_;
    std::string newLineEnd_;
    bool blankBeforeHeaders_ = false;
    size_t loaded_ = 0;  // entries the module loads now
    size_t count_ = 0;   // entries after the edits so far
    size_t addAt_ = kNoLine;
    bool structural_ = false;  // an entry was removed or moved
};

}  // namespace catalogue
