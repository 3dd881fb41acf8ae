#include "platform/profile/profile_write_log.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/profile/profile_text.h"

namespace profile::detail {

OpLog::~OpLog() { std::free(data_); }

char* OpLog::Extend(size_t n) {
    if (n > capacity_ - size_) {
        size_t grown = capacity_ ? capacity_ * 2 : 256;
        while (grown - size_ < n) grown *= 2;
        void* moved = std::realloc(data_, grown);
        if (!moved) throw std::bad_alloc();
        data_ = static_cast<char*>(moved);
        capacity_ = grown;
    }
    char* at = data_ + size_;
    size_ += n;
    return at;
}

void OpLog::Reserve(size_t total) {
    if (total > capacity_) {
        const size_t size = size_;
        Extend(total - size);
        size_ = size;
    }
}

namespace {

// Each piece of a record is a 32-bit length and its bytes; counts are 32-bit.
char* PutPiece(char* p, std::string_view piece) noexcept {
    const auto n = static_cast<uint32_t>(piece.size());
    std::memcpy(p, &n, sizeof n);
    p += sizeof n;
    if (n) std::memcpy(p, piece.data(), n);
    return p + n;
}

char* PutCount(char* p, uint32_t n) noexcept {
    std::memcpy(p, &n, sizeof n);
    return p + sizeof n;
}

std::string_view TakePiece(std::string_view& log) {
    uint32_t n;
    std::memcpy(&n, log.data(), sizeof n);
    const std::string_view piece = log.substr(sizeof n, n);
    log.remove_prefix(sizeof n + n);
    return piece;
}

uint32_t TakeCount(std::string_view& log) {
    uint32_t n;
    std::memcpy(&n, log.data(), sizeof n);
    log.remove_prefix(sizeof n);
    return n;
}

// Several keys of one section: SetKeys, the section, the number of pairs,
// then each key and value as pieces.
void PutKeysRecord(OpLog& log, std::string_view section, const std::string_view* keys,
                   const std::string_view* values, size_t count) {
    size_t bytes = 1 + 2 * sizeof(uint32_t) + section.size();
    for (size_t i = 0; i < count; ++i) bytes += 2 * sizeof(uint32_t) + keys[i].size() + values[i].size();
    char* p = log.Extend(bytes);
    *p++ = static_cast<char>(OpKind::SetKeys);
    p = PutPiece(p, section);
    p = PutCount(p, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        p = PutPiece(p, keys[i]);
        p = PutPiece(p, values[i]);
    }
}

// The section and pairs of a SetKeysAt record (its kind taken), read back
// from the lines AppendNewSection wrote into `text`: "[section]", then
// "key=value" per pair, each ending in a line end of the recorded size. The
// lines hold no line break and no name a '=', so the first '=' splits a
// pair, and the shown names and values write what the ones given wrote.
struct AppendedSection {
    std::string_view section;
    uint32_t count = 0;
    ViewArray<Document::kMaxAppendedKeys> keys;
    ViewArray<Document::kMaxAppendedKeys> values;
};

void TakeAppended(std::string_view& log, std::string_view text, AppendedSection& out) {
    Document::TextSpan span;
    span.begin = TakeCount(log);
    span.bytes = TakeCount(log);
    out.count = TakeCount(log);
    const auto lineEnd = static_cast<size_t>(log.front());
    log.remove_prefix(1);
    std::string_view lines = text.substr(span.begin, span.bytes);
    const auto takeLine = [&] {
        const size_t length = lines.find_first_of("\r\n");
        const std::string_view line = lines.substr(0, length);
        lines.remove_prefix(line.size() + lineEnd);
        return line;
    };
    const std::string_view header = takeLine();
    out.section = header.substr(1, header.size() - 2);
    for (uint32_t i = 0; i < out.count; ++i) {
        const std::string_view line = takeLine();
        const size_t split = line.find('=');
        out.keys.Set(i, line.substr(0, split));
        out.values.Set(i, line.substr(split + 1));
    }
}

// The size of the record at the front of `log`, and for a SetKeysAt
// record the most its SetKeys form can take.
size_t RecordSize(std::string_view log, size_t& pinned) {
    const auto kind = static_cast<OpKind>(log.front());
    std::string_view rest = log.substr(1);
    if (kind == OpKind::SetKeysAt) {
        TakeCount(rest);  // where the lines begin
        const size_t bytes = TakeCount(rest);
        const size_t count = TakeCount(rest);
        rest.remove_prefix(1);  // the line end's size
        pinned = 1 + 2 * sizeof(uint32_t) + bytes + 2 * sizeof(uint32_t) * count;
        return log.size() - rest.size();
    }
    size_t pieces = 3;
    if (kind == OpKind::SetKeys) {
        TakePiece(rest);
        pieces = 2 * size_t{TakeCount(rest)};
    }
    for (size_t i = 0; i < pieces; ++i) TakePiece(rest);
    pinned = log.size() - rest.size();
    return pinned;
}

// One Set after the other, or the section in one go when it is new to the
// document.
bool ReplayAppended(Document& doc, AppendedSection& a) {
    if (doc.Encoding() == TextEncoding::Narrow &&
        doc.AppendNewSection(a.section, a.keys.data(), a.values.data(), a.count))
        return true;
    bool changed = false;
    for (uint32_t i = 0; i < a.count; ++i) changed |= ApplyEdit(doc, OpKind::Set, a.section, a.keys[i], a.values[i]);
    return changed;
}

// A SetKeys record (its kind taken): the section in one go when it is new
// to the document, else one Set after the other.
bool ReplayKeys(Document& doc, std::string_view& log) {
    const std::string_view section = TakePiece(log);
    const uint32_t count = TakeCount(log);
    if (count <= Document::kMaxAppendedKeys) {
        AppendedSection keys;
        keys.section = section;
        keys.count = count;
        for (uint32_t i = 0; i < count; ++i) {
            keys.keys.Set(i, TakePiece(log));
            keys.values.Set(i, TakePiece(log));
        }
        return ReplayAppended(doc, keys);
    }
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view key = TakePiece(log);
        const std::string_view value = TakePiece(log);
        changed |= ApplyEdit(doc, OpKind::Set, section, key, value);
    }
    return changed;
}

}  // namespace

bool ApplyEdit(Document& doc, OpKind kind, std::string_view section, std::string_view key, std::string_view value) {
    const DocText sectionText(doc, section);
    switch (kind) {
        case OpKind::DeleteSection: return doc.DeleteSection(sectionText.view());
        case OpKind::DeleteKey: return doc.DeleteKey(sectionText.view(), DocText(doc, key).view());
        case OpKind::Set:
        case OpKind::SetKeys:
        case OpKind::SetKeysAt: break;
    }
    return doc.SetValue(sectionText.view(), DocText(doc, key).view(), DocText(doc, value).view());
}

void WriteLog::AddEdit(OpKind kind, std::string_view section, std::string_view key, std::string_view value) {
    char* p = bytes_.Extend(1 + 3 * sizeof(uint32_t) + section.size() + key.size() + value.size());
    *p++ = static_cast<char>(kind);
    p = PutPiece(p, section);
    p = PutPiece(p, key);
    PutPiece(p, value);
}

// A SetKeysAt record: the span of the lines in the copy's buffer, the
// number of pairs, and the size of the line end that ends each line.
void WriteLog::AddAppended(Document::TextSpan span, uint32_t count, size_t lineEnd) {
    const size_t at = bytes_.size();
    char* p = bytes_.Extend(1 + 3 * sizeof(uint32_t) + 1);
    *p++ = static_cast<char>(OpKind::SetKeysAt);
    p = PutCount(p, span.begin);
    p = PutCount(p, span.bytes);
    p = PutCount(p, count);
    *p = static_cast<char>(lineEnd);
    if (firstAt_ == kNoRecord) firstAt_ = at;
}

void WriteLog::Pin(std::string_view text) {
    if (firstAt_ == kNoRecord) return;
    const std::string records(bytes_.view().substr(firstAt_));
    size_t bytes = firstAt_;
    for (std::string_view rest = records; !rest.empty();) {
        size_t pinned;
        rest.remove_prefix(RecordSize(rest, pinned));
        bytes += pinned;
    }
    bytes_.Reserve(bytes);
    bytes_.Truncate(firstAt_);
    firstAt_ = kNoRecord;
    for (std::string_view rest = records; !rest.empty();) {
        if (static_cast<OpKind>(rest.front()) != OpKind::SetKeysAt) {
            size_t pinned;
            const size_t size = RecordSize(rest, pinned);
            std::memcpy(bytes_.Extend(size), rest.data(), size);
            rest.remove_prefix(size);
            continue;
        }
        rest.remove_prefix(1);
        AppendedSection appended;
        TakeAppended(rest, text, appended);
        PutKeysRecord(bytes_, appended.section, appended.keys.data(), appended.values.data(), appended.count);
    }
}

void WriteLog::clear() noexcept {
    bytes_.clear();
    firstAt_ = kNoRecord;
}

bool WriteLog::Replay(Document& doc, const Document* source) const {
    std::string_view log = bytes_.view();
    bool changed = false;
    while (!log.empty()) {
        const auto kind = static_cast<OpKind>(log.front());
        log.remove_prefix(1);
        if (kind == OpKind::SetKeys) {
            changed |= ReplayKeys(doc, log);
            continue;
        }
        if (kind == OpKind::SetKeysAt) {
            assert(source);
            AppendedSection appended;
            TakeAppended(log, source->Text(), appended);
            changed |= ReplayAppended(doc, appended);
            continue;
        }
        const std::string_view section = TakePiece(log);
        const std::string_view key = TakePiece(log);
        const std::string_view value = TakePiece(log);
        changed |= ApplyEdit(doc, kind, section, key, value);
    }
    return changed;
}

}  // namespace profile::detail
