#include "platform/profile/profile_document.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/profile/profile_text.h"
#include "platform/windows_api.h"

namespace profile::detail {

namespace {

// Sections with more key lines than this get a key index on their first
// lookup; smaller ones are scanned, which is cheaper than hashing for the
// usual handful of keys.
constexpr size_t kKeyIndexThreshold = 24;
constexpr uint32_t kRemovedSlot = UINT32_MAX;

// A slot of the section index: the section's hash above, its index + 1 (or
// kRemovedSlot) below, so that probing compares hashes without touching the
// sections themselves.
inline uint64_t MakeSlot(uint32_t hash, uint32_t indexPlusOne) noexcept {
    return uint64_t{hash} << 32 | indexPlusOne;
}
inline uint32_t SlotIndex(uint64_t slot) noexcept { return static_cast<uint32_t>(slot); }
inline uint32_t SlotHash(uint64_t slot) noexcept { return static_cast<uint32_t>(slot >> 32); }

std::string_view LineEndText(LineEnd end) noexcept {
    static constexpr std::string_view kTexts[] = {"", "\n", "\r", "\r\n"};
    return kTexts[static_cast<size_t>(end)];
}

// The first line break (CR or LF) of text[from, limit), or limit; nothing
// past `limit` is read. `equals` receives the offset of the first '=' before
// it, or the break's offset when there is none, for Classify.
//
// A file's parse splits it into lines with this, sixteen bytes at a time
// where the processor has the instructions, and finds a key line's '=' in
// the same pass. bench/RESULTS.md gives the parse with it ("engine parse
// now", 0.177-0.443 us an entry); the same bench gave 0.095 and 0.141 us an
// entry at 10,000 and 100,000 entries with the line scan alone, 0.125 and
// 0.197 with two memchr calls a line in its place.
inline __attribute__((always_inline)) size_t ScanLine(const char* text, size_t from, size_t limit,
                                                      size_t& equals) noexcept {
    equals = SIZE_MAX;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eq = _mm_set1_epi8('=');
    for (; from + 16 <= limit; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const auto found =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if (equals == SIZE_MAX) {
            auto sign = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, eq)));
            if (found) sign &= (found & (0u - found)) - 1;  // those before the break
            if (sign) equals = from + static_cast<size_t>(__builtin_ctz(sign));
        }
        if (found) {
            const size_t stop = from + static_cast<size_t>(__builtin_ctz(found));
            if (equals == SIZE_MAX) equals = stop;
            return stop;
        }
    }
#endif
    for (; from < limit; ++from) {
        const char c = text[from];
        if (c == '\n' || c == '\r') break;
        if (c == '=' && equals == SIZE_MAX) equals = from;
    }
    if (equals == SIZE_MAX) equals = from;
    return from;
}

// The same for a few short lines: the library's memchr.
size_t FindLineBreak(const char* text, size_t from, size_t limit) noexcept {
    const auto* lf = static_cast<const char*>(std::memchr(text + from, '\n', limit - from));
    const size_t end = lf ? static_cast<size_t>(lf - text) : limit;
    const auto* cr = static_cast<const char*>(std::memchr(text + from, '\r', end - from));
    return cr ? static_cast<size_t>(cr - text) : end;
}

// The first '=' of text[from, limit), or limit.
size_t FindEquals(const char* text, size_t from, size_t limit) noexcept {
    const auto* eq = static_cast<const char*>(std::memchr(text + from, '=', limit - from));
    return eq ? static_cast<size_t>(eq - text) : limit;
}

// The kind of a line's text, and where it splits; `equals` is the offset of
// its first '=', or its length when it has none.
inline __attribute__((always_inline)) void Classify(std::string_view t, LineRecord& line, size_t equals) noexcept {
    size_t i = 0;
    while (i < t.size() && IsBlank(t[i])) ++i;
    line.split = 0;
    if (i == t.size()) {
        line.kind = LineKind::Blank;
        return;
    }
    if (t[i] == ';') {
        line.kind = LineKind::Comment;
        return;
    }
    if (t[i] == '[') {
        const size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > i) {
            line.kind = LineKind::Header;
            line.split = static_cast<uint32_t>(close);
            return;
        }
    }
    if (equals >= t.size()) {
        line.kind = LineKind::Bare;
        return;
    }
    line.kind = LineKind::Key;
    line.split = static_cast<uint32_t>(equals);
}

void Classify(std::string_view t, LineRecord& line) noexcept { Classify(t, line, FindEquals(t.data(), 0, t.size())); }

// The section name of a header line's text `t`, whose last ']' is at `split`.
std::string_view HeaderName(std::string_view t, uint32_t split) noexcept {
    const std::string_view inner = TrimLeadingBlanks(t);  // starts with '['
    const size_t lead = t.size() - inner.size();
    return TrimBlanks(t.substr(lead + 1, split - lead - 1));
}

size_t SlotCountFor(size_t sections) noexcept {
    size_t n = 16;
    while (n < sections * 2) n *= 2;
    return n;
}

}  // namespace

Document::Document() : slots_(SlotCountFor(0), 0) { sections_.push_back(SectionRecord()); }

Document Document::Parse(std::string_view bytes) {
    TextBytes copy;
    copy.append(bytes);
    return Parse(std::move(copy));
}

Document Document::Parse(TextBytes&& bytes) {
    Document doc;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        doc.encoding_ = TextEncoding::Utf16Le;
        const size_t units = (bytes.size() - 2) / 2;
        std::string text;
        text.reserve(units + units / 4);
        AppendUtf16LeAsUtf8(text, reinterpret_cast<const unsigned char*>(bytes.data()) + 2, units);
        if ((bytes.size() - 2) % 2) doc.trailingByte_.assign(1, bytes.back());
        doc.text_.append(text);
    } else {
        doc.text_ = std::move(bytes);
    }
    doc.ParseText(doc.text_);
    return doc;
}

// `text` is text_ itself or, for Reparse, a new text that becomes text_.
void Document::ParseText(std::string_view text) {
    lines_.clear();
    sections_.clear();
    orders_.clear();
    keyIndexes_.clear();
    lastSection_ = kNone;
    inOrder_ = true;
    sections_.push_back(SectionRecord());
    newLineEnd_ = LineEnd::CrLf;
    bool sawLineEnd = false;
    // Room a large file is unlikely to outgrow; room never used costs no
    // memory once the allocation is large enough to be mapped on its own.
    lines_.reserve(text.size() / 24 + 1);
    sections_.reserve(text.size() / 128 + 1);

    const char* const base = text.data();
    const size_t size = text.size();
    size_t pos = 0;
    while (pos < size) {
        size_t equals;
        const size_t stop = ScanLine(base, pos, size, equals);
        LineEnd end = LineEnd::None;
        size_t next = size;
        if (stop < size) {
            if (base[stop] == '\r') {
                const bool crlf = stop + 1 < size && base[stop + 1] == '\n';
                end = crlf ? LineEnd::CrLf : LineEnd::Cr;
                next = stop + (crlf ? 2 : 1);
            } else {
                end = LineEnd::Lf;
                next = stop + 1;
            }
        }
        if (!sawLineEnd && end != LineEnd::None) {
            newLineEnd_ = end;
            sawLineEnd = true;
        }
        LineRecord line;
        line.begin = static_cast<uint32_t>(pos);
        line.length = static_cast<uint32_t>(stop - pos);
        line.end = end;
        Classify(std::string_view(base + pos, stop - pos), line, equals - pos);
        pos = next;
        const auto index = static_cast<uint32_t>(lines_.size());
        lines_.push_back(line);
        if (line.kind == LineKind::Header) {
            sections_.back().end = index;
            SectionRecord s;
            s.header = index;
            s.first = s.end = index + 1;
            // While the line is at hand: a second pass would fetch it again.
            s.hash = FoldedHash(HeaderName(std::string_view(base + line.begin, line.length), line.split));
            sections_.push_back(s);
        }
    }
    sections_.back().end = static_cast<uint32_t>(lines_.size());
    if (text.data() != text_.data()) text_.assign(text.data(), text.size());

    RebuildSectionIndex(sections_.size());
    for (uint32_t i = 0; i < sections_.size(); ++i)
        if (LineCount(sections_[i]) > kKeyIndexThreshold) BuildKeyIndex(i);
}

// The sections' hashes are the parse's.
void Document::RebuildSectionIndex(size_t sections) {
    slots_.assign(SlotCountFor(sections), 0);
    usedSlots_ = 0;
    for (uint32_t i = 1; i < sections_.size(); ++i) {
        SectionRecord& s = sections_[i];
        s.nextSame = kNone;
        s.duplicate = false;
    }
    // The slots of a large file's sections are all over a large table: each
    // is fetched a few sections ahead of its use.
    constexpr uint32_t kAhead = 8;
    const size_t mask = slots_.size() - 1;
    for (uint32_t i = 1; i < sections_.size(); ++i) {
        if (i + kAhead < sections_.size()) __builtin_prefetch(&slots_[sections_[i + kAhead].hash & mask], 1);
        if (!sections_[i].removed) IndexSection(i);
    }
}

// Puts section `index` in the index, or, when a section of its name is
// there already, at the end of that section's chain of duplicates.
void Document::IndexSection(uint32_t index) {
    if ((usedSlots_ + 1) * 2 > slots_.size()) GrowSectionIndex();
    SectionRecord& s = sections_[index];
    const size_t mask = slots_.size() - 1;
    for (size_t i = s.hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = SlotIndex(slots_[i]);
        if (slot == 0) {
            slots_[i] = MakeSlot(s.hash, index + 1);
            ++usedSlots_;
            return;
        }
        if (slot == kRemovedSlot || SlotHash(slots_[i]) != s.hash) continue;
        SectionRecord* same = &sections_[slot - 1];
        if (!EqualsFolded(SectionName(*same), SectionName(s))) continue;
        while (same->nextSame != kNone) same = &sections_[same->nextSame];
        same->nextSame = index;
        s.duplicate = true;
        return;
    }
}

// A table twice as large, of the sections the index holds now. Only the
// first of each name is in the table (the rest are chained to it), so the
// names need no comparing and the hashes are the ones kept.
void Document::GrowSectionIndex() {
    std::vector<uint64_t> grown(SlotCountFor(sections_.size() * 2), 0);
    const size_t mask = grown.size() - 1;
    size_t used = 0;
    for (const uint64_t slot : slots_) {
        if (SlotIndex(slot) == 0 || SlotIndex(slot) == kRemovedSlot) continue;
        size_t i = SlotHash(slot) & mask;
        while (grown[i] != 0) i = (i + 1) & mask;
        grown[i] = slot;
        ++used;
    }
    slots_ = std::move(grown);
    usedSlots_ = used;
}

uint32_t Document::LookupSectionToWrite(std::string_view name) noexcept {
    if (lastSection_ < sections_.size()) {
        const SectionRecord& last = sections_[lastSection_];
        if (!last.removed && EqualsFolded(SectionName(last), name)) return lastSection_;
    }
    return lastSection_ = LookupSection(name);
}

uint32_t Document::LookupSection(std::string_view name) const noexcept { return LookupSection(name, FoldedHash(name)); }

uint32_t Document::LookupSection(std::string_view name, uint32_t hash) const noexcept {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = SlotIndex(slots_[i]);
        if (slot == 0) return kNone;
        if (slot == kRemovedSlot || SlotHash(slots_[i]) != hash) continue;
        if (EqualsFolded(SectionName(sections_[slot - 1]), name)) return slot - 1;
    }
}

std::string_view Document::NameOf(const LineRecord& line) const noexcept {
    const std::string_view t = TextOf(line);
    switch (line.kind) {
        case LineKind::Header: return HeaderName(t, line.split);
        case LineKind::Key: return TrimBlanks(t.substr(0, line.split));
        case LineKind::Bare: return TrimBlanks(t);
        default: return {};
    }
}

std::string_view Document::ValueOf(const LineRecord& line) const noexcept {
    if (line.kind != LineKind::Key) return {};
    return TrimBlanks(TextOf(line).substr(line.split + 1));
}

std::string_view Document::SectionName(const SectionRecord& s) const noexcept {
    return s.header == kNone ? std::string_view() : NameOf(lines_[s.header]);
}

// Calls emit(piece) for the pieces of the text Serialize gives, in order.
// Lines whose text and line end follow each other in the buffer (the file
// as parsed, or lines added together) are one piece; a line end that is
// not in the buffer is a piece of its own. False, early, when emit is.
template <class Emit>
bool Document::ForEachRun(Emit&& emit) const {
    if (inOrder_) return text_.empty() || emit(std::string_view(text_));
    size_t runBegin = 0, runEnd = 0;
    bool more = true;
    const auto flush = [&] {
        if (runEnd > runBegin) more = emit(std::string_view(text_).substr(runBegin, runEnd - runBegin));
        runBegin = runEnd = 0;
        return more;
    };
    const auto append = [&](const LineRecord& line) __attribute__((always_inline)) {
        if (line.kind == LineKind::Removed) return true;
        const std::string_view end = LineEndText(line.end);
        const size_t textEnd = size_t{line.begin} + line.length;
        const char* const after = text_.data() + textEnd;
        const bool endInBuffer = end.size() <= text_.size() - textEnd &&
                                 (end.empty() || (after[0] == end[0] && (end.size() == 1 || after[1] == end[1])));
        if (runEnd != line.begin || runEnd == runBegin) {
            if (!flush()) return false;
            runBegin = line.begin;
        }
        if (endInBuffer) {
            runEnd = textEnd + end.size();
            return true;
        }
        runEnd = textEnd;
        return flush() && (end.empty() || (more = emit(end)));
    };
    // The usual line: it goes on where the run ends, with its line end in
    // the buffer right after it. Others take the long way above.
    const char* const text = text_.data();
    const size_t size = text_.size();
    const auto extends = [&](const LineRecord& line) __attribute__((always_inline)) {
        if (line.begin != runEnd || runEnd == runBegin || line.kind == LineKind::Removed) return false;
        const size_t textEnd = size_t{line.begin} + line.length;
        switch (line.end) {
            case LineEnd::CrLf:
                if (textEnd + 2 > size || text[textEnd] != '\r' || text[textEnd + 1] != '\n') return false;
                runEnd = textEnd + 2;
                return true;
            case LineEnd::Lf:
            case LineEnd::Cr:
                if (textEnd + 1 > size || text[textEnd] != (line.end == LineEnd::Lf ? '\n' : '\r')) return false;
                runEnd = textEnd + 1;
                return true;
            case LineEnd::None: break;
        }
        runEnd = textEnd;
        return true;
    };
    const auto add = [&](const LineRecord& line) __attribute__((always_inline)) { return extends(line) || append(line); };
    for (const SectionRecord& sec : sections_) {
        if (sec.removed) continue;
        if (sec.header != kNone && !add(lines_[sec.header])) return false;
        if (sec.order == kNone) {
            for (uint32_t i = sec.first; i < sec.end; ++i)
                if (!add(lines_[i])) return false;
        } else {
            ForEachLine(sec, add);
            if (!more) return false;
        }
    }
    return flush();
}

template <class Out>
void Document::AppendText(Out& out) const {
    ForEachRun([&](std::string_view piece) {
        out.append(piece.data(), piece.size());
        return true;
    });
}

bool Document::SerializedRuns(std::vector<std::string_view>& runs, size_t most) const {
    runs.clear();
    if (encoding_ != TextEncoding::Narrow) return false;
    return ForEachRun([&](std::string_view piece) {
        if (runs.size() == most) return false;
        runs.push_back(piece);
        return true;
    });
}

std::string Document::Serialize() const {
    std::string text;
    text.reserve(text_.size() + 64);
    AppendText(text);
    if (encoding_ == TextEncoding::Narrow) return text;
    std::string bytes("\xFF\xFE");
    bytes.reserve(2 * text.size() + 3);
    AppendUtf8AsUtf16Le(bytes, text);
    bytes += trailingByte_;
    return bytes;
}

size_t Document::Footprint() const noexcept {
    size_t orders = 0;
    for (const auto& o : orders_) orders += o.capacity() * sizeof(uint32_t);
    return text_.capacity() + lines_.capacity() * sizeof(LineRecord) + sections_.capacity() * sizeof(SectionRecord) +
           slots_.capacity() * sizeof(uint64_t) + orders;
}

void Document::Reparse() {
    TextBytes text;
    text.reserve(text_.size());
    AppendText(text);
    text_.swap(text);
    ParseText(text_);
    if (keepReplaced_ && !hasReplaced_) {
        replaced_ = std::move(text);
        hasReplaced_ = true;
    }
}

void Document::KeepReplacedText(bool keep) noexcept {
    keepReplaced_ = keep;
    DropReplacedText();
}

void Document::DropReplacedText() noexcept {
    TextBytes().swap(replaced_);
    hasReplaced_ = false;
}

std::string Document::FromNarrow(std::string_view text) const {
    return encoding_ == TextEncoding::Narrow ? std::string(text) : Cp1252ToUtf8(text);
}

std::string Document::ToNarrow(std::string_view text) const {
    return encoding_ == TextEncoding::Narrow ? std::string(text) : Utf8ToCp1252(text);
}

uint32_t Document::FindSection(std::string_view name) const { return LookupSection(TrimBlanks(name)); }

uint32_t Document::FindSection(std::string_view name, uint32_t& hint) const {
    name = TrimBlanks(name);
    // Sections are often read in file order: the one after the last found,
    // or that one again, when it is the first of its name.
    // The usual header starts with its '[': its name without the search
    // for leading blanks.
    const auto nameOf = [&](const SectionRecord& s) {
        const LineRecord& header = lines_[s.header];
        const char* const t = text_.data() + header.begin;
        if (header.kind == LineKind::Header && t[0] == '[')
            return TrimBlanks(std::string_view(t + 1, header.split - 1));
        return SectionName(s);
    };
    for (const uint32_t guess : {hint + 1, hint}) {
        if (guess == 0 || guess >= sections_.size()) continue;
        const SectionRecord& s = sections_[guess];
        if (!s.removed && !s.duplicate && s.header != kNone && EqualsFolded(nameOf(s), name)) return hint = guess;
    }
    const uint32_t found = LookupSection(name);
    if (found != kNone) hint = found;
    return found;
}

size_t Document::LineCount(const SectionRecord& s) const noexcept {
    return s.order == kNone ? s.end - s.first : orders_[s.order].size();
}

void Document::BuildKeyIndex(uint32_t section) {
    KeyIndex index;
    ForEachLine(sections_[section], [&](const LineRecord& line) {
        if (line.IsKeyLine()) index[FoldedHash(NameOf(line))].push_back(static_cast<uint32_t>(&line - lines_.data()));
        return true;
    });
    keyIndexes_[section] = std::move(index);
}

uint32_t Document::FindKeyLine(uint32_t section, std::string_view key) const {
    const SectionRecord& s = sections_[section];
    const auto indexed = keyIndexes_.find(section);
    if (indexed != keyIndexes_.end()) {
        const auto found = indexed->second.find(FoldedHash(key));
        if (found == indexed->second.end()) return kNone;
        for (const uint32_t i : found->second)
            if (lines_[i].IsKeyLine() && EqualsFolded(NameOf(lines_[i]), key)) return i;
        return kNone;
    }
    uint32_t match = kNone;
    ForEachLine(s, [&](const LineRecord& line) {
        if (line.IsKeyLine() && EqualsFolded(NameOf(line), key)) {
            match = static_cast<uint32_t>(&line - lines_.data());
            return false;
        }
        return true;
    });
    return match;
}

KeyMatch Document::FindKey(std::string_view section, std::string_view key) const {
    KeyMatch match;
    const uint32_t s = LookupSection(TrimBlanks(section));
    if (s == kNone) return match;
    const uint32_t line = FindKeyLine(s, TrimBlanks(key));
    if (line == kNone) return match;
    match.found = true;
    match.hasValue = lines_[line].kind == LineKind::Key;
    match.value = ValueOf(lines_[line]);
    return match;
}

std::vector<std::string_view> Document::SectionNames() const {
    std::vector<std::string_view> names;
    for (const SectionRecord& s : sections_)
        if (!s.removed && s.header != kNone) {
            const std::string_view name = SectionName(s);
            if (!name.empty()) names.push_back(name);
        }
    return names;
}

std::vector<std::string_view> Document::KeyNames(std::string_view section) const {
    std::vector<std::string_view> names;
    const uint32_t s = LookupSection(section);
    if (s != kNone)
        ForEachLine(sections_[s], [&](const LineRecord& line) {
            if (line.kind == LineKind::Key) names.push_back(NameOf(line));
            return true;
        });
    return names;
}

LineRecord Document::MakeLine(std::initializer_list<std::string_view> pieces, LineEnd end) {
    inOrder_ = false;  // the line may replace one in the middle
    LineRecord line;
    line.begin = static_cast<uint32_t>(text_.size());
    for (const std::string_view piece : pieces) text_.append(piece.data(), piece.size());
    line.length = static_cast<uint32_t>(text_.size() - line.begin);
    line.end = end;
    // The line end too, so that new lines are written as one run.
    text_ += LineEndText(end);
    Classify(TextOf(line), line);
    return line;
}

void Document::Reclassify(LineRecord& line) const noexcept { Classify(TextOf(line), line); }

// The last line that will be written, or kNone.
uint32_t Document::LastLine() const noexcept {
    for (size_t i = sections_.size(); i-- > 0;) {
        const SectionRecord& s = sections_[i];
        if (s.removed) continue;
        if (s.order == kNone) {
            for (uint32_t k = s.end; k-- > s.first;)
                if (lines_[k].kind != LineKind::Removed) return k;
        } else {
            const std::vector<uint32_t>& order = orders_[s.order];
            for (size_t k = order.size(); k-- > 0;)
                if (lines_[order[k]].kind != LineKind::Removed) return order[k];
        }
        if (s.header != kNone) return s.header;
    }
    return kNone;
}

uint32_t Document::UnterminatedLastLine() const noexcept {
    const uint32_t last = inOrder_ ? (lines_.empty() ? kNone : static_cast<uint32_t>(lines_.size() - 1)) : LastLine();
    return last != kNone && lines_[last].end == LineEnd::None ? last : kNone;
}

void Document::TerminateLastLine() {
    if (inOrder_) {
        // The last line ends the buffer; its line end goes there too.
        if (!lines_.empty() && lines_.back().end == LineEnd::None) {
            lines_.back().end = newLineEnd_;
            text_ += LineEndText(newLineEnd_);
        }
        return;
    }
    const uint32_t last = LastLine();
    if (last != kNone && lines_[last].end == LineEnd::None) lines_[last].end = newLineEnd_;
}

// A new key goes after the last key line of its section (or after the
// header), before the comments and blank lines that follow that key.
void Document::AddKeyLine(uint32_t section, LineRecord line) {
    inOrder_ = false;
    SectionRecord& s = sections_[section];
    const auto newIndex = static_cast<uint32_t>(lines_.size());
    if (s.order == kNone) {
        uint32_t after = kNone;  // the last key line
        for (uint32_t i = s.end; i-- > s.first;)
            if (lines_[i].IsKeyLine()) {
                after = i;
                break;
            }
        const uint32_t previous = after != kNone ? after : s.header;
        if (lines_[previous].end == LineEnd::None) lines_[previous].end = newLineEnd_;  // the file's last line
        const uint32_t insertAt = after != kNone ? after + 1 : s.first;
        if (insertAt == s.end && s.end == newIndex) {
            // The section's lines end the line table: the new line extends it.
            lines_.push_back(line);
            ++s.end;
        } else {
            std::vector<uint32_t> order;
            order.reserve(s.end - s.first + 4);
            for (uint32_t i = s.first; i < insertAt; ++i) order.push_back(i);
            order.push_back(newIndex);
            for (uint32_t i = insertAt; i < s.end; ++i) order.push_back(i);
            lines_.push_back(line);
            s.order = static_cast<uint32_t>(orders_.size());
            orders_.push_back(std::move(order));
        }
    } else {
        std::vector<uint32_t>& order = orders_[s.order];
        size_t insertAt = 0;
        for (size_t k = order.size(); k-- > 0;)
            if (lines_[order[k]].IsKeyLine()) {
                insertAt = k + 1;
                break;
            }
        const uint32_t previous = insertAt ? order[insertAt - 1] : s.header;
        if (lines_[previous].end == LineEnd::None) lines_[previous].end = newLineEnd_;
        lines_.push_back(line);
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(insertAt), newIndex);
    }
    const auto index = keyIndexes_.find(section);
    if (index != keyIndexes_.end())
        index->second[FoldedHash(NameOf(lines_[newIndex]))].push_back(newIndex);
    else if (LineCount(sections_[section]) > 2 * kKeyIndexThreshold)
        BuildKeyIndex(section);
}

// A new or changed line is checked by classifying it as a reader would; when
// the caller's text makes it something else (a line break, a '=' in a key
// name, a key that reads as a header), the document is parsed again from its
// text, so that it answers as the file now on disk would.
bool Document::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    const std::string_view newValue = TrimLeadingBlanks(value);
    const bool breaksLine = HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value);

    const auto readsAsKey = [&](const LineRecord& line) {
        return line.kind == LineKind::Key && EqualsFolded(NameOf(line), keyName);
    };

    const uint32_t si = LookupSectionToWrite(sectionName);
    if (si == kNone) {
        TerminateLastLine();
        const LineRecord header = MakeLine({"[", TrimLeadingBlanks(section), "]"}, newLineEnd_);
        const LineRecord line = MakeLine({TrimLeadingBlanks(key), "=", newValue}, newLineEnd_);
        SectionRecord s;
        s.header = static_cast<uint32_t>(lines_.size());
        lines_.push_back(header);
        lines_.push_back(line);
        s.first = s.header + 1;
        s.end = s.header + 2;
        const bool consistent = !breaksLine && header.kind == LineKind::Header &&
                                EqualsFolded(NameOf(header), sectionName) && readsAsKey(line);
        s.hash = FoldedHash(NameOf(header));
        sections_.push_back(s);
        if (consistent)
            IndexSection(static_cast<uint32_t>(sections_.size() - 1));
        else
            Reparse();
        return true;
    }

    const uint32_t pos = FindKeyLine(si, keyName);
    if (pos != kNone) {
        const LineRecord old = lines_[pos];
        if (old.kind == LineKind::Key && ValueOf(old) == newValue) return false;
        const std::string_view oldName = NameOf(old);
        // The name's own bytes may move when the buffer grows.
        const std::string name(oldName);
        LineRecord line = MakeLine({name, "=", newValue}, old.end);
        const bool consistent = !breaksLine && line.kind == LineKind::Key && NameOf(line) == name;
        lines_[pos] = line;
        if (!consistent) Reparse();
        return true;
    }

    const LineRecord line = MakeLine({TrimLeadingBlanks(key), "=", newValue}, newLineEnd_);
    const bool consistent = !breaksLine && readsAsKey(line);
    AddKeyLine(si, line);
    if (!consistent) Reparse();
    return true;
}

bool Document::DeleteKey(std::string_view section, std::string_view key) {
    const uint32_t s = LookupSectionToWrite(section);
    if (s == kNone) return false;
    const uint32_t pos = FindKeyLine(s, key);
    if (pos == kNone) return false;
    lines_[pos].kind = LineKind::Removed;
    inOrder_ = false;
    return true;
}

bool Document::DeleteSection(std::string_view section) {
    const uint32_t hash = FoldedHash(section);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = SlotIndex(slots_[i]);
        if (slot == 0) return false;
        if (slot == kRemovedSlot || SlotHash(slots_[i]) != hash) continue;
        SectionRecord& s = sections_[slot - 1];
        if (s.hash != hash || !EqualsFolded(SectionName(s), section)) continue;
        slots_[i] = s.nextSame == kNone ? kRemovedSlot : MakeSlot(hash, s.nextSame + 1);
        if (s.nextSame != kNone) sections_[s.nextSame].duplicate = false;  // now the first of its name
        s.removed = true;
        inOrder_ = false;
        keyIndexes_.erase(slot - 1);
        lastSection_ = kNone;
        return true;
    }
}

}  // namespace profile::detail

namespace profile::detail {

std::string_view Document::NewLineEnd() const noexcept { return LineEndText(newLineEnd_); }

bool Document::AppendNewSection(std::string_view section, const std::string_view* keys,
                                const std::string_view* values, size_t count, TextSpan* written) {
    NewSection plan;
    if (!PlanNewSection(section, keys, values, count, plan)) return false;
    size_t headerBegin;
    if (!WriteNewLines(plan, headerBegin)) return false;
    RecordNewLines(plan, headerBegin);
    if (written) {
        written->begin = static_cast<uint32_t>(headerBegin);
        written->bytes = static_cast<uint32_t>(text_.size() - headerBegin);
    }
    return true;
}

// The lines as they will be written, or false when a name or value would
// not read back as given: a line break among the blanks dropped before it,
// a key that reads as a comment or header, two keys of one name.
bool Document::PlanNewSection(std::string_view section, const std::string_view* keys, const std::string_view* values,
                              size_t count, NewSection& plan) const {
    if (count == 0 || count > kMaxAppendedKeys) return false;
    // Leading blanks (CR and LF among them) are dropped from what is
    // written; a line break there still counts as one.
    const auto breaksBefore = [](std::string_view given, std::string_view shown) {
        return shown.size() != given.size() && HasLineBreak(given.substr(0, given.size() - shown.size()));
    };
    plan.name = TrimBlanks(section);
    plan.hash = FoldedHash(plan.name);
    // In a large file the section's slot is far from anything used lately:
    // it is fetched now and looked at once the lines are written.
    __builtin_prefetch(&slots_[plan.hash & (slots_.size() - 1)]);
    plan.shown = TrimLeadingBlanks(section);
    if (breaksBefore(section, plan.shown)) return false;
    const size_t end = LineEndText(newLineEnd_).size();
    plan.count = count;
    plan.bytes = plan.shown.size() + 2 + end;
    ViewArray<kMaxAppendedKeys> names;  // as read back
    uint64_t lengths = 0;  // a bit per name length (mod 64): names alike have one length
    for (size_t i = 0; i < count; ++i) {
        const std::string_view key = TrimLeadingBlanks(keys[i]);
        const std::string_view value = TrimLeadingBlanks(values[i]);
        if (breaksBefore(keys[i], key) || breaksBefore(values[i], value)) return false;
        if (!key.empty() && (key.front() == ';' || key.front() == '[')) return false;
        names.Set(i, TrimBlanks(key));
        const uint64_t bit = uint64_t{1} << (names[i].size() & 63);
        if (lengths & bit)
            for (size_t j = 0; j < i; ++j)
                if (EqualsFolded(names[j], names[i])) return false;
        lengths |= bit;
        plan.keys.Set(i, key);
        plan.values.Set(i, value);
        plan.bytes += key.size() + 1 + value.size() + end;
    }
    return true;
}

// The planned lines into the buffer, with one resize and each piece copied
// once, each line then searched for what would make it read otherwise than
// written (a line break inside it, '=' in a key). False, with the buffer
// as it was, when a line would, or when the section is there already.
bool Document::WriteNewLines(const NewSection& plan, size_t& headerBegin) {
    const std::string_view end = LineEndText(newLineEnd_);
    // The file's last line may lack a line end; in a buffer in file order
    // its line end goes right after it, before the new lines.
    const uint32_t unterminated = UnterminatedLastLine();
    const size_t lead = unterminated != kNone && inOrder_ ? end.size() : 0;
    const size_t at = text_.size();
    text_.resize(at + lead + plan.bytes);
    char* const base = &text_[0];
    size_t pos = at + lead;
    const auto put = [&](std::string_view piece) {
        if (!piece.empty()) std::memcpy(base + pos, piece.data(), piece.size());
        pos += piece.size();
    };
    bool plain = true;
    // Ends the line that began at `begin` and whose text ends here.
    const auto endLine = [&](size_t begin) {
        plain = plain && FindLineBreak(base, begin, pos) == pos;
        put(end);
    };
    headerBegin = pos;
    base[pos++] = '[';
    put(plan.shown);
    base[pos++] = ']';
    endLine(headerBegin);
    for (size_t i = 0; i < plan.count && plain; ++i) {
        const size_t begin = pos;
        put(plan.keys[i]);
        plain = FindEquals(base, begin, pos) == pos;
        base[pos++] = '=';
        put(plan.values[i]);
        endLine(begin);
    }
    if (!plain || LookupSection(plan.name, plan.hash) != kNone) {
        text_.resize(at);
        return false;
    }
    if (unterminated != kNone) {
        lines_[unterminated].end = newLineEnd_;
        std::memcpy(base + at, end.data(), lead);
    }
    return true;
}

// The records of the lines WriteNewLines wrote from `headerBegin` on, and
// the section's, indexed.
void Document::RecordNewLines(const NewSection& plan, size_t headerBegin) {
    const size_t end = LineEndText(newLineEnd_).size();
    LineRecord header;
    header.begin = static_cast<uint32_t>(headerBegin);
    header.length = static_cast<uint32_t>(plan.shown.size() + 2);
    header.split = header.length - 1;
    header.kind = LineKind::Header;
    header.end = newLineEnd_;
    SectionRecord s;
    s.header = static_cast<uint32_t>(lines_.size());
    lines_.push_back(header);
    size_t pos = header.begin + header.length + end;
    for (size_t i = 0; i < plan.count; ++i) {
        const std::string_view key = plan.keys[i];
        const std::string_view value = plan.values[i];
        LineRecord line;
        line.begin = static_cast<uint32_t>(pos);
        line.length = static_cast<uint32_t>(key.size() + 1 + value.size());
        line.split = static_cast<uint32_t>(key.size());
        line.kind = LineKind::Key;
        line.end = newLineEnd_;
        lines_.push_back(line);
        pos += line.length + end;
    }
    s.first = s.header + 1;
    s.end = static_cast<uint32_t>(lines_.size());
    s.hash = plan.hash;
    sections_.push_back(s);
    const auto index = static_cast<uint32_t>(sections_.size() - 1);
    IndexSection(index);
    lastSection_ = index;
    if (plan.count > kKeyIndexThreshold) BuildKeyIndex(index);
}

}  // namespace profile::detail
