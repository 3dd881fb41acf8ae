// A catalogue file as the profile engine's document parses it, line by line
// as written: which lines are headers, keys and comments, where each
// section begins and ends, and the values as the profile functions read
// them. The lint takes its line numbers here and the editor the lines it
// rewrites; every byte it does not rewrite is copied from here.
//
// Text is the file's own bytes for narrow files and UTF-8 for UTF-16LE
// files. The *Narrow* calls take and give narrow text (the ANSI code page)
// for either, as the profile functions' A forms do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/profile/profile_document.h"

namespace catalogue {

using profile::detail::LineKind;

constexpr size_t kNoLine = static_cast<size_t>(-1);

class CatalogueText {
public:
    struct Section {
        std::string_view name;  // as written, blanks around it dropped ("" before the first header)
        size_t header = kNoLine;  // line index of its header; kNoLine for the lines before the first one
        size_t first = 0;         // its first line after the header
        size_t end = 0;           // one past its last line
    };

    // False with `error` when the bytes cannot be edited as they stand: a
    // UTF-16LE file that does not decode and encode back to the same bytes.
    // Reading (the lint) works on any bytes: `forEditing` false skips that.
    bool Parse(std::string_view bytes, bool forEditing, std::string& error);

    bool Utf16() const { return document_.Encoding() == profile::detail::TextEncoding::Utf16Le; }
    size_t LineCount() const { return count_; }
    LineKind Kind(size_t line) const { return lines_[line].kind; }
    std::string_view Text(size_t line) const { return document_.LineText(lines_[line]); }
    std::string_view End(size_t line) const;
    // The text with its line end.
    std::string Whole(size_t line) const { return std::string(Text(line)) + std::string(End(line)); }
    std::string_view Name(size_t line) const { return document_.LineName(lines_[line]); }
    // The value of a key line as written after '=' (blanks around it
    // dropped, quotes kept); empty for other lines.
    std::string_view RawValue(size_t line) const;
    // Where a line begins in Content(); LineCount() gives the end.
    size_t Offset(size_t line) const { return line < count_ ? lines_[line].begin : document_.Text().size(); }
    std::string_view Content() const { return document_.Text(); }
    // A key's value in `section` as the profile functions read it (first key
    // line of that name, outer quotes removed); false when missing.
    bool Value(size_t section, std::string_view key, std::string_view& value) const;
    bool IsBody(size_t line) const { return Kind(line) == LineKind::Key || Kind(line) == LineKind::Bare; }
    std::string_view NewLineEnd() const { return document_.NewLineEnd(); }

    // [0] holds the lines before the first header; then one per header.
    const std::vector<Section>& Sections() const { return sections_; }
    // The first section of that name (ASCII case folded), or 0 when none.
    size_t FindSection(std::string_view name) const;
    std::vector<size_t> SectionsNamed(std::string_view name) const;
    // Line indexes of the key lines of that name in `section`, in file order.
    std::vector<size_t> KeyLines(size_t section, std::string_view key) const;
    size_t KeyLine(size_t section, std::string_view key) const;
    // The last key line of `section`, or its header when it has none.
    size_t LastBodyLine(size_t section) const;
    // The comment lines right above a header belong to its section.
    size_t LeadOf(size_t section) const;

    // As GetPrivateProfileStringA reads them (narrow text in and out).
    std::vector<std::string> NarrowSectionNames() const;
    std::vector<std::string> NarrowKeyNames(const std::string& section) const;
    bool NarrowValue(const std::string& section, const std::string& key, std::string& value) const;
    std::string NarrowValueOr(const std::string& section, const std::string& key) const;
    // Line numbers from 1 for messages: of the key in the first section of
    // that name, else of the section's header, else 0. Narrow names.
    size_t NarrowLineOf(const std::string& section, const std::string& key) const;
    std::vector<size_t> NarrowSectionLines(const std::string& section) const;
    std::vector<size_t> NarrowKeyLineNumbers(const std::string& section, const std::string& key) const;

    std::string FromNarrow(std::string_view text) const { return document_.FromNarrow(text); }
    std::string ToNarrow(std::string_view text) const { return document_.ToNarrow(text); }
    // Text of the document as the file's bytes.
    std::string Encode(std::string_view text) const;

private:
    profile::detail::Document document_;
    const profile::detail::LineRecord* lines_ = nullptr;
    size_t count_ = 0;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::vector<size_t>> byName_;  // folded name -> sections, in file order
};

// ASCII letters without regard to case, as the profile functions match names.
bool SameName(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view text);
// The blanks the profile functions drop around names and values.
std::string TrimProfileBlanks(std::string_view text);

}  // namespace catalogue
