// The parsed copy of one INI file. It holds every line as it was read, so
// that writing it back gives the same bytes except for the lines a write
// changed, and indexes sections and keys by ASCII-folded name so that a
// lookup does not scan the file.
//
// Text inside the document is the file's own bytes for narrow files and
// UTF-8 for UTF-16LE files; FromNarrow/ToNarrow convert at the edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/windows_api.h"

namespace profile::detail {

enum class TextEncoding : uint8_t { Narrow, Utf16Le };
// Bare: a data line without '=' (a key without a value).
enum class LineKind : uint8_t { Blank, Comment, Header, Key, Bare, Removed };
enum class LineEnd : uint8_t { None, Lf, Cr, CrLf };

constexpr uint32_t kNone = UINT32_MAX;

struct Line {
    std::string text;  // without its line end
    // Header: the section name; Key and Bare: the key name; Key: the value.
    uint32_t nameBegin = 0, nameEnd = 0, valueBegin = 0, valueEnd = 0;
    uint32_t nextSame = kNone;  // next key line of the same name (indexed sections)
    LineKind kind = LineKind::Blank;
    LineEnd end = LineEnd::None;

    std::string_view Name() const noexcept { return std::string_view(text).substr(nameBegin, nameEnd - nameBegin); }
    std::string_view Value() const noexcept { return std::string_view(text).substr(valueBegin, valueEnd - valueBegin); }
    bool IsKeyLine() const noexcept { return kind == LineKind::Key || kind == LineKind::Bare; }
};

Line ClassifyLine(std::string text, LineEnd end);

class Document {
public:
    Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    static Document Parse(std::string_view bytes);
    std::string Serialize() const;

    TextEncoding Encoding() const noexcept { return encoding_; }
    std::string FromNarrow(std::string_view text) const;
    std::string ToNarrow(std::string_view text) const;

    // Names are in the document's text. Lookups of a value and writes of
    // one ignore blanks around the names asked for; listings and deletes
    // take them as they stand.
    //
    // The first key line of that name in the first section of that name, or
    // null. A Bare line is a key without a value.
    const Line* FindKey(std::string_view section, std::string_view key);
    // Header names in file order (duplicates too, "[]" left out).
    std::vector<std::string_view> SectionNames() const;
    // Names of the key lines with '=' of the first section of that name
    // (duplicates and the empty name too).
    std::vector<std::string_view> KeyNames(std::string_view section);

    // Edits; each returns whether the document changed.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

private:
    struct NameSpan {
        uint32_t first;
        uint32_t last;
    };
    using NameIndex = std::unordered_map<std::string, NameSpan>;

    struct Section {
        Line header;  // kind Header, except for the lines before the first header
        // The lines after the header through the last key line; then the
        // lines after the last key line, last one first, so that a new key
        // goes between the two.
        std::vector<Line> body;
        std::vector<Line> tailReversed;
        std::unique_ptr<NameIndex> keyIndex;  // built for large sections on first lookup
        uint32_t nextSame = kNone;            // next section of the same name
        bool removed = false;
    };

    void ParseText(std::string_view text);
    void AppendText(std::string& out) const;
    void Reparse();
    Section* FindSectionPtr(std::string_view name);
    uint32_t FindSectionIndex(std::string_view name);
    uint32_t FindKeyPos(Section& section, std::string_view key);
    void BuildKeyIndex(Section& section);
    Line* LastLine();
    void TerminateLastLine();

    TextEncoding encoding_ = TextEncoding::Narrow;
    std::string trailingByte_;  // an odd last byte of a UTF-16LE file
    LineEnd newLineEnd_ = LineEnd::CrLf;
    std::vector<Section> sections_;  // [0]: the lines before the first header
    NameIndex sectionIndex_;
};

}  // namespace profile::detail
