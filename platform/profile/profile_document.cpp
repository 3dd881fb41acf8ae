#include "platform/profile/profile_document.h"

#include <utility>

#include "platform/profile/profile_text.h"
#include "platform/windows_api.h"

namespace profile::detail {

namespace {

// Sections with more lines than this get a key index; smaller ones are
// scanned, which is cheaper than hashing for the usual handful of keys.
constexpr size_t kKeyIndexThreshold = 16;

std::string_view LineEndText(LineEnd end) noexcept {
    switch (end) {
        case LineEnd::Lf: return "\n";
        case LineEnd::Cr: return "\r";
        case LineEnd::CrLf: return "\r\n";
        case LineEnd::None: break;
    }
    return {};
}

// The blank-trimmed part of text[begin, end) as offsets.
void TrimRange(std::string_view text, size_t begin, size_t end, uint32_t& outBegin, uint32_t& outEnd) noexcept {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    outBegin = static_cast<uint32_t>(begin);
    outEnd = static_cast<uint32_t>(end);
}

void AppendLine(std::string& out, const Line& line) {
    if (line.kind == LineKind::Removed) return;
    out += line.text;
    out += LineEndText(line.end);
}

}  // namespace

Line ClassifyLine(std::string text, LineEnd end) {
    Line line;
    line.text = std::move(text);
    line.end = end;
    const std::string_view t = line.text;
    size_t i = 0;
    while (i < t.size() && IsBlank(t[i])) ++i;
    if (i == t.size()) {
        line.kind = LineKind::Blank;
        return line;
    }
    if (t[i] == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    if (t[i] == '[') {
        const size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > i) {
            line.kind = LineKind::Header;
            TrimRange(t, i + 1, close, line.nameBegin, line.nameEnd);
            return line;
        }
    }
    const size_t eq = t.find('=', i);
    if (eq == std::string_view::npos) {
        line.kind = LineKind::Bare;
        TrimRange(t, i, t.size(), line.nameBegin, line.nameEnd);
        return line;
    }
    line.kind = LineKind::Key;
    TrimRange(t, i, eq, line.nameBegin, line.nameEnd);
    TrimRange(t, eq + 1, t.size(), line.valueBegin, line.valueEnd);
    return line;
}

Document::Document() { sections_.emplace_back(); }
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::Parse(std::string_view bytes) {
    Document doc;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        doc.encoding_ = TextEncoding::Utf16Le;
        const size_t units = (bytes.size() - 2) / 2;
        std::string text;
        text.reserve(units + units / 4);
        AppendUtf16LeAsUtf8(text, reinterpret_cast<const unsigned char*>(bytes.data()) + 2, units);
        if ((bytes.size() - 2) % 2) doc.trailingByte_.assign(1, bytes.back());
        doc.ParseText(text);
    } else {
        doc.ParseText(bytes);
    }
    return doc;
}

void Document::ParseText(std::string_view text) {
    sections_.clear();
    sectionIndex_.clear();
    sections_.emplace_back();
    newLineEnd_ = LineEnd::CrLf;
    bool sawLineEnd = false;
    std::vector<Line> pending;  // non-key lines not yet known to precede a key

    const auto closeSection = [&] {
        auto& tail = sections_.back().tailReversed;
        tail.reserve(pending.size());
        for (size_t k = pending.size(); k-- > 0;) tail.push_back(std::move(pending[k]));
        pending.clear();
    };

    size_t pos = 0;
    while (pos < text.size()) {
        size_t stop = pos;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
        LineEnd end = LineEnd::None;
        size_t next = text.size();
        if (stop == text.size()) {
            // the last line, without a line end
        } else if (text[stop] == '\r') {
            const bool crlf = stop + 1 < text.size() && text[stop + 1] == '\n';
            end = crlf ? LineEnd::CrLf : LineEnd::Cr;
            next = stop + (crlf ? 2 : 1);
        } else {
            end = LineEnd::Lf;
            next = stop + 1;
        }
        if (!sawLineEnd && end != LineEnd::None) {
            newLineEnd_ = end;
            sawLineEnd = true;
        }
        Line line = ClassifyLine(std::string(text.substr(pos, stop - pos)), end);
        pos = next;

        if (line.kind == LineKind::Header) {
            closeSection();
            const auto index = static_cast<uint32_t>(sections_.size());
            sections_.emplace_back();
            sections_.back().header = std::move(line);
            auto [it, inserted] = sectionIndex_.try_emplace(FoldAscii(sections_.back().header.Name()),
                                                            NameSpan{index, index});
            if (!inserted) {
                sections_[it->second.last].nextSame = index;
                it->second.last = index;
            }
        } else if (line.IsKeyLine()) {
            auto& body = sections_.back().body;
            for (Line& p : pending) body.push_back(std::move(p));
            pending.clear();
            body.push_back(std::move(line));
        } else {
            pending.push_back(std::move(line));
        }
    }
    closeSection();
}

void Document::AppendText(std::string& out) const {
    for (const Section& s : sections_) {
        if (s.removed) continue;
        if (s.header.kind == LineKind::Header) AppendLine(out, s.header);
        for (const Line& line : s.body) AppendLine(out, line);
        for (size_t k = s.tailReversed.size(); k-- > 0;) AppendLine(out, s.tailReversed[k]);
    }
}

std::string Document::Serialize() const {
    std::string text;
    AppendText(text);
    if (encoding_ == TextEncoding::Narrow) return text;
    std::string bytes("\xFF\xFE");
    bytes.reserve(2 * text.size() + 3);
    AppendUtf8AsUtf16Le(bytes, text);
    bytes += trailingByte_;
    return bytes;
}

void Document::Reparse() {
    std::string text;
    AppendText(text);
    ParseText(text);
}

std::string Document::FromNarrow(std::string_view text) const {
    return encoding_ == TextEncoding::Narrow ? std::string(text) : Cp1252ToUtf8(text);
}

std::string Document::ToNarrow(std::string_view text) const {
    return encoding_ == TextEncoding::Narrow ? std::string(text) : Utf8ToCp1252(text);
}

uint32_t Document::FindSectionIndex(std::string_view name) {
    const auto it = sectionIndex_.find(FoldAscii(name));
    return it == sectionIndex_.end() ? kNone : it->second.first;
}

Document::Section* Document::FindSectionPtr(std::string_view name) {
    const uint32_t index = FindSectionIndex(name);
    return index == kNone ? nullptr : &sections_[index];
}

void Document::BuildKeyIndex(Section& section) {
    section.keyIndex = std::make_unique<NameIndex>();
    for (uint32_t i = 0; i < section.body.size(); ++i) {
        Line& line = section.body[i];
        if (!line.IsKeyLine()) continue;
        line.nextSame = kNone;
        auto [it, inserted] = section.keyIndex->try_emplace(FoldAscii(line.Name()), NameSpan{i, i});
        if (!inserted) {
            section.body[it->second.last].nextSame = i;
            it->second.last = i;
        }
    }
}

uint32_t Document::FindKeyPos(Section& section, std::string_view key) {
    if (!section.keyIndex && section.body.size() > kKeyIndexThreshold) BuildKeyIndex(section);
    if (section.keyIndex) {
        const auto it = section.keyIndex->find(FoldAscii(key));
        return it == section.keyIndex->end() ? kNone : it->second.first;
    }
    for (uint32_t i = 0; i < section.body.size(); ++i) {
        const Line& line = section.body[i];
        if (line.IsKeyLine() && EqualsFolded(line.Name(), key)) return i;
    }
    return kNone;
}

const Line* Document::FindKey(std::string_view section, std::string_view key) {
    Section* s = FindSectionPtr(TrimBlanks(section));
    if (!s) return nullptr;
    const uint32_t pos = FindKeyPos(*s, TrimBlanks(key));
    return pos == kNone ? nullptr : &s->body[pos];
}

std::vector<std::string_view> Document::SectionNames() const {
    std::vector<std::string_view> names;
    for (const Section& s : sections_)
        if (!s.removed && s.header.kind == LineKind::Header && !s.header.Name().empty())
            names.push_back(s.header.Name());
    return names;
}

std::vector<std::string_view> Document::KeyNames(std::string_view section) {
    std::vector<std::string_view> names;
    if (const Section* s = FindSectionPtr(section))
        for (const Line& line : s->body)
            if (line.kind == LineKind::Key) names.push_back(line.Name());
    return names;
}

Line* Document::LastLine() {
    for (size_t i = sections_.size(); i-- > 0;) {
        Section& s = sections_[i];
        if (s.removed) continue;
        if (!s.tailReversed.empty()) return &s.tailReversed.front();
        if (!s.body.empty()) return &s.body.back();  // always a key line
        if (s.header.kind == LineKind::Header) return &s.header;
    }
    return nullptr;
}

void Document::TerminateLastLine() {
    if (Line* last = LastLine(); last && last->end == LineEnd::None) last->end = newLineEnd_;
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

    const auto keyText = [&] {
        std::string text(TrimLeadingBlanks(key));
        text += '=';
        text += newValue;
        return text;
    };
    const auto readsAsKey = [&](const Line& line) {
        return line.kind == LineKind::Key && EqualsFolded(line.Name(), keyName);
    };

    const uint32_t si = FindSectionIndex(sectionName);
    if (si == kNone) {
        TerminateLastLine();
        Section s;
        std::string headerText("[");
        headerText += TrimLeadingBlanks(section);
        headerText += ']';
        s.header = ClassifyLine(std::move(headerText), newLineEnd_);
        s.body.push_back(ClassifyLine(keyText(), newLineEnd_));
        const bool consistent = !breaksLine && s.header.kind == LineKind::Header &&
                                EqualsFolded(s.header.Name(), sectionName) && readsAsKey(s.body.front());
        const auto index = static_cast<uint32_t>(sections_.size());
        sections_.push_back(std::move(s));
        if (consistent)
            sectionIndex_.try_emplace(FoldAscii(sectionName), NameSpan{index, index});
        else
            Reparse();
        return true;
    }

    Section& s = sections_[si];
    const uint32_t pos = FindKeyPos(s, keyName);
    if (pos != kNone) {
        Line& old = s.body[pos];
        if (old.kind == LineKind::Key && old.Value() == newValue) return false;
        std::string text(old.Name());
        text += '=';
        text += newValue;
        Line line = ClassifyLine(std::move(text), old.end);
        const bool consistent = !breaksLine && line.kind == LineKind::Key && line.Name() == old.Name();
        line.nextSame = old.nextSame;
        old = std::move(line);
        if (!consistent) Reparse();
        return true;
    }

    Line line = ClassifyLine(keyText(), newLineEnd_);
    const bool consistent = !breaksLine && readsAsKey(line);
    Line& previous = s.body.empty() ? s.header : s.body.back();
    if (previous.end == LineEnd::None) previous.end = newLineEnd_;  // it was the file's last line
    const auto newPos = static_cast<uint32_t>(s.body.size());
    s.body.push_back(std::move(line));
    if (!consistent)
        Reparse();
    else if (s.keyIndex)
        s.keyIndex->try_emplace(FoldAscii(keyName), NameSpan{newPos, newPos});
    return true;
}

bool Document::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = FindSectionPtr(section);
    if (!s) return false;
    const uint32_t pos = FindKeyPos(*s, key);
    if (pos == kNone) return false;
    Line& line = s->body[pos];
    if (s->keyIndex) {
        const auto it = s->keyIndex->find(FoldAscii(line.Name()));
        if (it != s->keyIndex->end()) {
            if (it->second.first == it->second.last)
                s->keyIndex->erase(it);
            else
                it->second.first = line.nextSame;
        }
    }
    // Left in place so that the positions in the key index stay valid.
    line = Line{};
    line.kind = LineKind::Removed;
    while (!s->body.empty() && !s->body.back().IsKeyLine()) {
        if (s->body.back().kind != LineKind::Removed) s->tailReversed.push_back(std::move(s->body.back()));
        s->body.pop_back();
    }
    return true;
}

bool Document::DeleteSection(std::string_view section) {
    const auto it = sectionIndex_.find(FoldAscii(section));
    if (it == sectionIndex_.end()) return false;
    Section& s = sections_[it->second.first];
    if (it->second.first == it->second.last)
        sectionIndex_.erase(it);
    else
        it->second.first = s.nextSame;
    s = Section{};
    s.removed = true;
    return true;
}

}  // namespace profile::detail
