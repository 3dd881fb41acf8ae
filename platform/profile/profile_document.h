// The parsed copy of one INI file, in a compact form: one buffer holding the
// file's text, and a record of offsets per line. Writing it back gives the
// same bytes except for the lines a write changed. Sections are found through
// a hash of their case-folded names computed once when the file is parsed;
// a lookup allocates nothing.
//
// Text inside the document is the file's own bytes for narrow files and
// UTF-8 for UTF-16LE files; FromNarrow/ToNarrow convert at the edge.
//
// A document is a value: copying it copies its buffers (a few memcpy), which
// is how a scope gets a private copy to write into.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/profile/profile_buffer.h"
#include "platform/profile/profile_text.h"
#include "platform/windows_api.h"

namespace profile::detail {

enum class TextEncoding : uint8_t { Narrow, Utf16Le };
// Bare: a data line without '=' (a key without a value).
enum class LineKind : uint8_t { Blank, Comment, Header, Key, Bare, Removed };
enum class LineEnd : uint8_t { None, Lf, Cr, CrLf };

constexpr uint32_t kNone = UINT32_MAX;

struct LineRecord {
    uint32_t begin = 0;   // offset of the line's text in the document's buffer
    uint32_t length = 0;  // without its line end
    uint32_t split = 0;   // Key: offset of the first '='; Header: offset of the last ']'
    LineKind kind = LineKind::Blank;
    LineEnd end = LineEnd::None;

    bool IsKeyLine() const noexcept { return kind == LineKind::Key || kind == LineKind::Bare; }
};

// The answer to a lookup of one key. `value` (blank-trimmed, quotes not yet
// removed) points into the document and stays valid until it is changed.
struct KeyMatch {
    bool found = false;
    bool hasValue = false;  // a line with '='; a Bare line has none
    std::string_view value;
    explicit operator bool() const noexcept { return found; }
};

class Document {
public:
    Document();

    static Document Parse(std::string_view bytes);
    static Document Parse(TextBytes&& bytes);
    std::string Serialize() const;
    // What Serialize gives, as pieces of the document's buffer to be written
    // one after the other (one piece for a file as parsed, perhaps with
    // sections appended), for a narrow document of at most `most` pieces;
    // false otherwise. Valid until the next edit.
    bool SerializedRuns(std::vector<std::string_view>& runs, size_t most) const;

    TextEncoding Encoding() const noexcept { return encoding_; }
    std::string FromNarrow(std::string_view text) const;
    std::string ToNarrow(std::string_view text) const;
    // Bytes held, for the cache's accounting.
    size_t Footprint() const noexcept;

    // Names are in the document's text. Lookups of a value and writes of
    // one ignore blanks around the names asked for; listings and deletes
    // take them as they stand.
    //
    // The first key line of that name in the first section of that name.
    KeyMatch FindKey(std::string_view section, std::string_view key) const;
    // Header names in file order (duplicates too, "[]" left out).
    std::vector<std::string_view> SectionNames() const;
    // Names of the key lines with '=' of the first section of that name
    // (duplicates and the empty name too).
    std::vector<std::string_view> KeyNames(std::string_view section) const;

    // The first section of that name (blanks around it ignored), or kNone;
    // then each of its key lines in file order, as (name, line), until
    // `visit` returns false; KeyValue(line) gives the line's value (none for
    // a line without '='). For readers that want several keys of one
    // section: one section lookup instead of one per key, and values taken
    // only for the lines wanted.
    uint32_t FindSection(std::string_view name) const;
    // The same, trying first the section after `hint` and `hint` itself (a
    // section this found before, which it sets); any hint gives the answer.
    uint32_t FindSection(std::string_view name, uint32_t& hint) const;
    template <class Visit>
    void ForEachKey(uint32_t section, Visit&& visit) const {
        if (section >= sections_.size()) return;
        ForEachLine(sections_[section], [&](const LineRecord& line) {
            if (!line.IsKeyLine()) return true;
            return visit(KeyNameOf(line), line);
        });
    }
    // The value of a line with '=' (blank-trimmed, quotes not yet removed).
    std::string_view KeyValueText(const LineRecord& line) const noexcept {
        const size_t after = size_t{line.split} + 1;
        return TrimBlanks(std::string_view(text_.data() + line.begin + after, line.length - after));
    }
    KeyMatch KeyValue(const LineRecord& line) const noexcept {
        KeyMatch match;
        match.found = true;
        match.hasValue = line.kind == LineKind::Key;
        match.value = ValueOf(line);
        return match;
    }

    // Edits; each returns whether the document changed.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    // The most pairs AppendNewSection takes at once.
    static constexpr size_t kMaxAppendedKeys = 64;
    // Bytes of the buffer. Text goes into the buffer only after what it
    // holds already, so a span stays as it was until the document is parsed
    // again from its text, which replaces the buffer.
    struct TextSpan {
        uint32_t begin = 0;
        uint32_t bytes = 0;
    };
    // What SetValue(section, key, value) for each pair in turn gives, when
    // the section is new and the pairs need no second look (distinct names,
    // no line breaks, names that read back as themselves): one lookup and
    // the lines appended at once. False, with nothing changed, otherwise.
    // `written`, when given, receives the span of the new lines: "[section]"
    // and one "key=value" line per pair, leading blanks left out, each
    // ended by NewLineEnd.
    bool AppendNewSection(std::string_view section, const std::string_view* keys, const std::string_view* values,
                          size_t count, TextSpan* written = nullptr);
    std::string_view Text() const noexcept { return text_; }
    // While kept, the buffer an edit replaces (the first since the last
    // drop) stays readable as ReplacedText, for whoever holds spans of it.
    void KeepReplacedText(bool keep) noexcept;
    bool TextReplaced() const noexcept { return hasReplaced_; }
    std::string_view ReplacedText() const noexcept { return replaced_; }
    void DropReplacedText() noexcept;
    // The line end new lines get.
    std::string_view NewLineEnd() const noexcept;

private:
    struct SectionRecord {
        uint32_t header = kNone;  // kNone: the lines before the first header
        // Its lines after the header: lines_[first, end), until lines are
        // added to it; then the list orders_[order].
        uint32_t first = 0;
        uint32_t end = 0;
        uint32_t order = kNone;
        uint32_t hash = 0;
        uint32_t nextSame = kNone;  // next section of the same name
        bool removed = false;
        bool duplicate = false;  // a section of that name comes before it
    };

    template <class Visit>
    void ForEachLine(const SectionRecord& s, Visit&& visit) const {
        if (s.order == kNone) {
            for (uint32_t i = s.first; i < s.end; ++i)
                if (!visit(lines_[i])) return;
        } else {
            for (const uint32_t i : orders_[s.order])
                if (!visit(lines_[i])) return;
        }
    }

    std::string_view TextOf(const LineRecord& line) const noexcept {
        return std::string_view(text_).substr(line.begin, line.length);
    }
    std::string_view NameOf(const LineRecord& line) const noexcept;
    // NameOf a key line, inline: readers take the name of every line.
    std::string_view KeyNameOf(const LineRecord& line) const noexcept {
        const size_t length = line.kind == LineKind::Key ? line.split : line.length;
        return TrimBlanks(std::string_view(text_.data() + line.begin, length));
    }
    std::string_view ValueOf(const LineRecord& line) const noexcept;
    std::string_view SectionName(const SectionRecord& s) const noexcept;

    // AppendNewSection's steps.
    struct NewSection {
        std::string_view name;   // as looked up: blanks trimmed
        uint32_t hash = 0;
        std::string_view shown;  // as written: leading blanks dropped
        size_t count = 0;
        ViewArray<kMaxAppendedKeys> keys;  // as written
        ViewArray<kMaxAppendedKeys> values;
        size_t bytes = 0;  // of the lines, line ends included
    };
    bool PlanNewSection(std::string_view section, const std::string_view* keys, const std::string_view* values,
                        size_t count, NewSection& plan) const;
    bool WriteNewLines(const NewSection& plan, size_t& headerBegin);
    void RecordNewLines(const NewSection& plan, size_t headerBegin);

    void ParseText(std::string_view text);
    template <class Emit>
    bool ForEachRun(Emit&& emit) const;
    template <class Out>
    void AppendText(Out& out) const;
    void Reparse();
    // A line of the given pieces, its text appended to the buffer.
    LineRecord MakeLine(std::initializer_list<std::string_view> pieces, LineEnd end);
    void Reclassify(LineRecord& line) const noexcept;

    uint32_t LookupSection(std::string_view name) const noexcept;  // name as it stands
    uint32_t LookupSection(std::string_view name, uint32_t hash) const noexcept;
    uint32_t LookupSectionToWrite(std::string_view name) noexcept;
    void BuildKeyIndex(uint32_t section);
    size_t LineCount(const SectionRecord& s) const noexcept;
    void IndexSection(uint32_t index);
    void RebuildSectionIndex(size_t sections);
    void GrowSectionIndex();
    uint32_t FindKeyLine(uint32_t section, std::string_view key) const;
    uint32_t LastLine() const noexcept;
    // The last line that will be written when it has no line end, or kNone.
    uint32_t UnterminatedLastLine() const noexcept;
    void TerminateLastLine();
    void AddKeyLine(uint32_t section, LineRecord line);

    TextEncoding encoding_ = TextEncoding::Narrow;
    std::string trailingByte_;  // an odd last byte of a UTF-16LE file
    LineEnd newLineEnd_ = LineEnd::CrLf;
    TextBytes text_;
    bool keepReplaced_ = false;
    bool hasReplaced_ = false;
    TextBytes replaced_;
    // text_ is the lines of lines_ in that order, each with its line end,
    // and nothing else: what Serialize gives, before any conversion. Parsing
    // makes it so and appending a section keeps it; other edits end it.
    bool inOrder_ = true;
    GrowArray<LineRecord> lines_;
    GrowArray<SectionRecord> sections_;  // [0]: the lines before the first header
    std::vector<std::vector<uint32_t>> orders_;
    // Open addressing over sections_: the hash and index + 1, 0 for free,
    // kRemovedSlot for a slot whose section was deleted.
    std::vector<uint64_t> slots_;
    size_t usedSlots_ = 0;
    // The section the last write found: writes come a section at a time.
    // (Reads share a document between threads and leave it alone.)
    uint32_t lastSection_ = kNone;
    // Key indexes of large sections, built when the file is parsed or a
    // write makes a section large, so that reads change nothing: for each
    // such section, folded-name hash -> its key lines in file order.
    using KeyIndex = std::unordered_map<uint32_t, std::vector<uint32_t>>;
    std::unordered_map<uint32_t, KeyIndex> keyIndexes_;
};

}  // namespace profile::detail
