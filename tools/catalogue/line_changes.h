// Changes to a catalogue's text as runs of lines replaced, and what they
// give: the new text, every line outside the runs copied byte for byte, and
// a unified diff with context that patch and git apply take.
#pragma once

#include <string>
#include <vector>

#include "tools/catalogue/catalogue_text.h"

namespace catalogue {

// Old lines [first, last) give way to `lines`, each with its line end
// (document text). first == last inserts before line `first`.
struct LineChange {
    size_t first = 0;
    size_t last = 0;
    std::vector<std::string> lines;
};

class ChangeSet {
public:
    explicit ChangeSet(const CatalogueText& text) : text_(text) {}

    void Replace(size_t first, size_t last, std::vector<std::string> lines);
    void ReplaceLine(size_t line, std::string withEnd) { Replace(line, line + 1, {std::move(withEnd)}); }
    void Insert(size_t before, std::vector<std::string> lines) { Replace(before, before, std::move(lines)); }
    bool Empty() const { return changes_.empty(); }

    // The changes in file order, a change at the end of a file whose last
    // line has no line end taking that line along to end it. False with
    // `error` when two changes overlap (a fault of the caller).
    bool Finish(std::string& error);
    const std::vector<LineChange>& Changes() const { return changes_; }

    // The new content (document text; Encode gives the file's bytes).
    std::string Apply() const;
    // "--- name", "+++ name", then hunks with `context` lines around each
    // change; every line with its own line end as in the file (a last line
    // without one marked as diff marks it). Lines are the file's bytes for
    // narrow files and UTF-8 for UTF-16 files.
    std::string UnifiedDiff(const std::string& name, size_t context = 3) const;

private:
    const CatalogueText& text_;
    std::vector<LineChange> changes_;
};

}  // namespace catalogue
