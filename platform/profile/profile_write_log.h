// The writes of a scope to one file, kept as a log so that they can be
// applied again, in their order, to a newer version of the file when the
// scope commits (see profile_scopes.h).
//
// Records: Set, DeleteKey and DeleteSection hold a section, a key and a
// value; SetKeys one section and its pairs; SetKeysAt the same for a section
// the scope's copy took in one go, saying where its lines are in that copy's
// buffer instead of holding them a second time (a large save would
// otherwise keep its text twice). An edit that replaces that buffer first
// turns those records into SetKeys (Pin).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/profile/profile_document.h"

namespace profile::detail {

enum class OpKind : char { Set, DeleteKey, DeleteSection, SetKeys, SetKeysAt };

// The bytes of a log: grown without filling the room first, and by
// realloc, which can move a large block without copying it.
class OpLog {
public:
    OpLog() = default;
    OpLog(const OpLog&) = delete;
    OpLog& operator=(const OpLog&) = delete;
    ~OpLog();

    // Room for n more bytes at the end, to be written at once.
    char* Extend(size_t n);
    // Room for a size of `total` bytes, so that extending up to it cannot fail.
    void Reserve(size_t total);
    void Truncate(size_t size) noexcept { size_ = size < size_ ? size : size_; }
    void clear() noexcept { size_ = 0; }
    size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return std::string_view(data_, size_); }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class WriteLog {
public:
    // A Set, DeleteKey or DeleteSection (`kind`).
    void AddEdit(OpKind kind, std::string_view section, std::string_view key, std::string_view value);
    // A section the copy appended in one go, its lines at `span` of the
    // copy's buffer, each ended by a line end of `lineEnd` bytes.
    void AddAppended(Document::TextSpan span, uint32_t count, size_t lineEnd);
    // Whether some record points into the copy's buffer.
    bool PointsIntoText() const noexcept { return firstAt_ != kNoRecord; }
    // The records pointing into `text` (the buffer they point into) take
    // their lines from it. The room is taken first: a failure leaves the
    // log as it was.
    void Pin(std::string_view text);
    void clear() noexcept;
    bool empty() const noexcept { return bytes_.size() == 0; }

    // Applies the log to `doc`; returns whether it changed. `source` is the
    // copy the SetKeysAt records point into.
    bool Replay(Document& doc, const Document* source) const;

private:
    static constexpr size_t kNoRecord = SIZE_MAX;

    OpLog bytes_;
    size_t firstAt_ = kNoRecord;  // the first SetKeysAt record
};

// Narrow text as the document holds it: the bytes themselves, or UTF-8 for
// a UTF-16 file.
class DocText {
public:
    DocText(const Document& doc, std::string_view text) {
        if (doc.Encoding() == TextEncoding::Narrow) {
            view_ = text;
        } else {
            storage_ = doc.FromNarrow(text);
            view_ = storage_;
        }
    }
    std::string_view view() const noexcept { return view_; }

private:
    std::string storage_;
    std::string_view view_;
};

// One write applied to `doc` (names and value in narrow text); whether it
// changed the document.
bool ApplyEdit(Document& doc, OpKind kind, std::string_view section, std::string_view key, std::string_view value);

}  // namespace profile::detail
