// The reads of the profile functions: values, listings and several keys of
// one section, answered from the document ViewFor gives.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/profile_engine.h"
#include "platform/profile/profile_output.h"
#include "platform/profile/profile_scopes.h"
#include "platform/profile/profile_text.h"
#include "platform/profile/profile_write_log.h"
#include "platform/windows_api.h"

namespace profile {

namespace {

using namespace detail;

const Document& EmptyDocument() {
    static const Document* const empty = new Document;
    return *empty;
}

std::vector<std::string> NarrowNames(const Document& doc, const std::vector<std::string_view>& names) {
    std::vector<std::string> narrow;
    narrow.reserve(names.size());
    for (const std::string_view name : names) narrow.push_back(doc.ToNarrow(name));
    return narrow;
}

// The names a null section or null key asks for; empty when there are none.
std::vector<std::string> ListedNames(const Document& doc, const char* section) {
    if (!section) return NarrowNames(doc, doc.SectionNames());
    return NarrowNames(doc, doc.KeyNames(DocText(doc, section).view()));
}

// The value of a key, quotes removed, in the document's text; false when the
// key is missing or has no '='.
bool FindValue(const Document& doc, const char* section, const char* key, std::string_view& value) {
    const KeyMatch match = doc.FindKey(DocText(doc, section).view(), DocText(doc, key).view());
    if (!match.hasValue) return false;
    value = StripOuterQuotes(match.value);
    return true;
}

uint32_t GetStringFrom(const Document& doc, const char* section, const char* key, std::string_view fallback, char* buf,
                       uint32_t size) {
    if (!section) return CopyList(ListedNames(doc, nullptr), buf, size);
    if (!key) {
        // A list that would start with NUL (no keys, or a first key without
        // a name) gives the default instead.
        const std::vector<std::string> names = ListedNames(doc, section);
        return names.empty() || names.front().empty() ? CopyText(fallback, buf, size) : CopyList(names, buf, size);
    }
    std::string_view value;
    if (!FindValue(doc, section, key, value)) return CopyText(fallback, buf, size);
    if (doc.Encoding() == TextEncoding::Narrow) return CopyText(value, buf, size);
    return CopyText(doc.ToNarrow(value), buf, size);
}

uint32_t GetIntFrom(const Document& doc, const char* section, const char* key, int32_t def) {
    if (!section || !key) {
        const std::vector<std::string> names = ListedNames(doc, section);
        return names.empty() || names.front().empty() ? static_cast<uint32_t>(def) : ParseProfileInt(names.front());
    }
    std::string_view value;
    if (!FindValue(doc, section, key, value) || value.empty()) return static_cast<uint32_t>(def);
    return ParseProfileInt(value);
}

// Runs `read` on the document a read of `file` answers from (an empty one
// when the file is missing or unreadable).
template <typename Read>
auto WithDocument(const char* file, uint32_t& error, Read read) {
    const ReadView view = ViewFor(file, error);
    return read(view.doc ? *view.doc : EmptyDocument());
}

// The names several-key reads ask for, in the document's text, a few on
// the stack. Requests are matched by their blank-trimmed names.
class KeyRequests {
public:
    // `keyOf(i)` is request i's name (null for none).
    template <class KeyOf>
    KeyRequests(const Document& doc, size_t count, KeyOf keyOf) : count_(count) {
        std::string_view* names = inlineNames_.data();
        uint32_t* first = inlineFirst_;
        if (count > kInline) {
            moreNames_.resize(count);
            moreSeen_.reset(new bool[count]);
            moreFirst_.reset(new uint32_t[count]);
            names = moreNames_.data();
            seen_ = moreSeen_.get();
            first = moreFirst_.get();
        }
        names_ = names;
        first_ = first;
        const bool narrow = doc.Encoding() == TextEncoding::Narrow;
        if (!narrow) converted_.reserve(count);
        uint64_t lengths = 0;  // a bit per name length (mod 64): repeats need equal lengths
        for (size_t i = 0; i < count; ++i) {
            const char* key = keyOf(i);
            seen_[i] = !key;
            first[i] = static_cast<uint32_t>(i);
            if (!key) {
                new (&names[i]) std::string_view();
                continue;
            }
            ++left_;
            if (narrow) {
                new (&names[i]) std::string_view(TrimBlanks(key));
            } else {
                converted_.push_back(doc.FromNarrow(key));
                new (&names[i]) std::string_view(TrimBlanks(converted_.back()));
            }
            const uint64_t bit = uint64_t{1} << (names[i].size() & 63);
            if (lengths & bit) NoteRepeat(i, keyOf, first);
            lengths |= bit;
        }
    }

    // The requests of a list worked out before (SaveTo), for a narrow
    // document.
    KeyRequests(const ProfileKeyList::Requests& kept, size_t count) : count_(count) {
        if (count > kInline) {
            moreSeen_.reset(new bool[count]);
            seen_ = moreSeen_.get();
        }
        names_ = kept.names.get();
        first_ = kept.first.get();
        std::memcpy(seen_, kept.absent.get(), count * sizeof(bool));
        left_ = kept.present;
        repeats_ = kept.repeats;
    }

    // What the constructor from names worked out, for reads of the same
    // names again; before any WalkSection.
    void SaveTo(ProfileKeyList::Requests& kept) const {
        kept.names.reset(new std::string_view[count_]);
        kept.first.reset(new uint32_t[count_]);
        kept.absent.reset(new bool[count_]);
        for (size_t i = 0; i < count_; ++i) {
            kept.names[i] = names_[i];
            kept.first[i] = first_[i];
            kept.absent[i] = seen_[i];
        }
        kept.present = left_;
        kept.repeats = repeats_;
    }

    // Whether some request is still unanswered.
    bool Open() const noexcept { return left_ > 0; }

    // Answers the requests from the key lines of section `s`: the first
    // line of a name answers every request of that name, even a line
    // without '=' (which then gives nothing). `answer(i, line)` gives
    // request i its value.
    template <class Answer>
    void WalkSection(const Document& doc, uint32_t s, Answer answer) {
        // Callers usually ask in the file's order: each line is first tried
        // against the request after the one the line before answered.
        size_t next = 0;
        doc.ForEachKey(s, [&](std::string_view name, const LineRecord& line) {
            const size_t i = Match(name, next);
            if (i == count_) return true;
            next = i + 1;
            Take(i, line, answer);
            if (repeats_)
                for (size_t j = 0; j < count_; ++j)
                    if (!seen_[j] && first_[j] == first_[i]) Take(j, line, answer);
            return left_ > 0;
        });
    }

private:
    static constexpr size_t kInline = 32;

    // Request i asks for a name of an earlier request (`keyOf` as above).
    template <class KeyOf>
    void NoteRepeat(size_t i, KeyOf keyOf, uint32_t* first) {
        for (size_t j = 0; j < i; ++j)
            if (keyOf(j) && EqualsFolded(names_[j], names_[i])) {
                first[i] = first[j];
                repeats_ = true;
                return;
            }
    }

    // The open request of that name, `guess` first; count_ for none.
    __attribute__((always_inline)) size_t Match(std::string_view name, size_t guess) const noexcept {
        if (guess < count_ && !seen_[guess] && EqualsFolded(name, names_[guess])) return guess;
        size_t i = 0;
        for (; i < count_; ++i)
            if (!seen_[i] && EqualsFolded(name, names_[i])) break;
        return i;
    }

    template <class Answer>
    __attribute__((always_inline)) void Take(size_t i, const LineRecord& line, Answer& answer) {
        seen_[i] = true;
        --left_;
        if (line.kind == LineKind::Key) answer(i, line);
    }

    size_t count_;
    size_t left_ = 0;
    bool repeats_ = false;  // some name is asked for twice
    ViewArray<kInline> inlineNames_;
    bool inlineSeen_[kInline];
    uint32_t inlineFirst_[kInline];
    const std::string_view* names_ = nullptr;
    bool* seen_ = inlineSeen_;
    const uint32_t* first_ = nullptr;  // the first request of the same name as request i
    std::vector<std::string_view> moreNames_;
    std::unique_ptr<bool[]> moreSeen_;
    std::unique_ptr<uint32_t[]> moreFirst_;
    std::vector<std::string> converted_;  // UTF-16 documents only
};

// Several keys of one section, with one lookup of the file and of the
// section. `keyOf(i)` is request i's name (null for none); `store(i, text)`
// gives it its value and may throw; `clearAll()` empties every value and
// throws nothing. Values not stored stay empty.
template <class KeyOf, class Store, class ClearAll>
uint32_t ReadKeysOf(const char* section, size_t count, const char* file, KeyOf keyOf, Store store,
                    ClearAll clearAll, ProfileKeyList* list = nullptr) noexcept {
    clearAll();
    if (!section || count == 0) return 0;
    try {
        uint32_t error = 0;
        const ReadView view = ViewFor(file, error);
        if (!view.doc) return view.failure;
        const Document& doc = *view.doc;
        const bool narrow = doc.Encoding() == TextEncoding::Narrow;
        uint32_t noHint = 0;
        uint32_t& hint = view.sectionHint ? *view.sectionHint : noHint;
        const uint32_t s = doc.FindSection(narrow ? std::string_view(section) : DocText(doc, section).view(), hint);
        if (s == kNone) return 0;
        const auto walk = [&](KeyRequests& requests) __attribute__((always_inline)) {
            if (!requests.Open()) return;
            requests.WalkSection(doc, s, [&](size_t i, const LineRecord& line) __attribute__((always_inline)) {
                const std::string_view text = StripOuterQuotes(doc.KeyValueText(line));
                if (narrow)
                    store(i, text);
                else
                    store(i, std::string_view(doc.ToNarrow(text)));
            });
        };
        if (list && narrow && list->requests) {
            KeyRequests requests(*list->requests, count);
            walk(requests);
        } else {
            KeyRequests requests(doc, count, keyOf);
            if (list && narrow) {
                auto kept = std::make_unique<ProfileKeyList::Requests>();
                requests.SaveTo(*kept);
                list->requests = std::move(kept);
            }
            walk(requests);
        }
        return 0;
    } catch (...) {
        clearAll();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace

uint32_t GetString(const char* section, const char* key, const char* def, char* buf, uint32_t size, const char* file,
                   uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    uint32_t result = 0;
    if (size > 0 && buf) {
        const std::string_view fallback = PrepareDefault(def, section && key);
        try {
            result = WithDocument(file, error, [&](const Document& doc) {
                return GetStringFrom(doc, section, key, fallback, buf, size);
            });
        } catch (...) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            result = CopyText(fallback, buf, size);
        }
    }
    if (win32Error) *win32Error = error;
    return result;
}

uint32_t GetInt(const char* section, const char* key, int32_t def, const char* file, uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    uint32_t result;
    try {
        result = WithDocument(file, error, [&](const Document& doc) { return GetIntFrom(doc, section, key, def); });
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        result = static_cast<uint32_t>(def);
    }
    if (win32Error) *win32Error = error;
    return result;
}

bool ReadValue(const char* section, const char* key, const char* file, std::string& value,
               uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    bool found = false;
    try {
        value.clear();
        if (section && key) {
            const ReadView view = ViewFor(file, error);
            if (view.failure) {
                error = view.failure;
            } else if (view.doc) {
                const Document& doc = *view.doc;
                std::string_view raw;
                found = FindValue(doc, section, key, raw);
                if (found && doc.Encoding() == TextEncoding::Narrow)
                    value.assign(raw.data(), raw.size());
                else if (found)
                    value = doc.ToNarrow(raw);
            }
        }
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        found = false;
    }
    if (win32Error) *win32Error = error;
    return found;
}

uint32_t ReadProfileKeys(const char* section, ProfileKey* keys, size_t count, const char* file) noexcept {
    return ReadKeysOf(
        section, count, file, [&](size_t i) { return keys[i].key; },
        [&](size_t i, std::string_view text) { keys[i].value.assign(text.data(), text.size()); },
        [&]() noexcept {
            for (size_t i = 0; i < count; ++i) keys[i].value.clear();
        });
}

uint32_t ReadProfileKeyTexts(const char* section, const char* const* keys, size_t count, const char* file,
                             ProfileTexts& texts) noexcept {
    // A Reset that fails leaves no values, which Set then refuses.
    bool roomy = true;
    const uint32_t error = ReadKeysOf(
        section, count, file, [&](size_t i) { return keys[i]; },
        [&](size_t i, std::string_view text) {
            if (!texts.Set(i, text.data(), text.size())) throw std::bad_alloc();
        },
        [&]() noexcept { roomy = texts.Reset(count) && roomy; });
    return roomy ? error : ERROR_NOT_ENOUGH_MEMORY;
}

uint32_t ReadProfileKeyList(const char* section, ProfileKeyList& keys, const char* file, ProfileTexts& texts) noexcept {
    const size_t count = keys.Count();
    const char* const* names = keys.Keys();
    bool roomy = true;
    const uint32_t error = ReadKeysOf(
        section, count, file, [&](size_t i) { return names[i]; },
        [&](size_t i, std::string_view text) {
            if (!texts.Set(i, text.data(), text.size())) throw std::bad_alloc();
        },
        [&]() noexcept { roomy = texts.Reset(count) && roomy; }, &keys);
    return roomy ? error : ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace profile
