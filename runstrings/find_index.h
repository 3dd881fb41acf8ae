// The index behind a run-string collection's finds: for each ID, and for
// each name key (platform/locale_sort_key.h), the positions of the list that
// hold it, in list order. Built on the first find of its kind and used while
// it is current: the list has not changed (the collection resets the index
// at every change), no entry it read has changed its ID or name
// (FindKeysEpoch), and for names the user's locale is the same.
//
// A list with an element that is not one of this module's entries (a
// client's own object, an entry of another apartment) is not indexed; its
// finds walk the list as before. So are lists too long for 32-bit positions
// and lists for whose index memory is short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/collection.h"
#include "platform/locale_sort_key.h"
#include "platform/windows_api.h"

namespace comobjs {

struct IRunStringFindKeys;

class FindIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Forgets both indexes; the list changed.
    void Reset() noexcept;
    // The list gained one element at its end: indexes that are current take
    // it in.
    void Appended(const kit::VariantList& list) noexcept;

    // Makes the ID index current for `list`: false when the list cannot be
    // indexed, and the caller walks it.
    bool PrepareIDs(const kit::VariantList& list) noexcept;
    // After PrepareIDs: the first position holding `id`, and the one after
    // `position` with the same ID; kNone at the end.
    uint32_t FirstID(LONG id) const noexcept;
    uint32_t NextID(uint32_t position) const noexcept { return ids_.next[position]; }

    // The same for names. A chain holds every position whose name has the
    // key of `name` (and a few others): callers compare each. FirstName is
    // false when no key can be made for `name`, and the caller walks.
    bool PrepareNames(const kit::VariantList& list) noexcept;
    bool FirstName(BSTR name, uint32_t& first) const noexcept;
    uint32_t NextName(uint32_t position) const noexcept { return names_.next[position]; }
    // The stored name at `position` (null when unnamed).
    BSTR NameAt(uint32_t position) const noexcept { return nameAt_[position]; }
    // After PrepareNames, without the system's key: true when `name` is, code
    // unit for code unit, the name of a listed entry, and every listed name
    // of its key is that same text. Then the entries of that name's chain
    // are exactly the matches, `first` the first of them. False when the
    // caller must take the chain of FirstName and compare (always, where the
    // key is the text: there the chain of FirstName is that of the text).
    bool SameTextChain(BSTR name, uint32_t& first) const noexcept;

private:
    // Open addressing from a 64-bit key to the first position of its chain.
    struct Table {
        std::vector<uint64_t> keys;   // per position
        std::vector<uint32_t> next;   // per position
        std::vector<uint32_t> slots;  // first position + 1; 0 when empty
        std::vector<uint32_t> tails;  // per slot: last position of its chain
        bool built = false;
        bool refused = false;  // the list cannot be indexed until it changes
        uint64_t epoch = 0;
        const void* data = nullptr;
        size_t size = 0;

        bool CurrentFor(const kit::VariantList& list, uint64_t now) const noexcept;
        void Allocate(size_t count);  // throws std::bad_alloc; no position inserted
        void Build(size_t count);     // throws std::bad_alloc; keys filled
        uint32_t Insert(uint32_t position) noexcept;
        uint32_t First(uint64_t key) const noexcept;
        void Clear() noexcept;
    };

    // Reads every element's keys with `readKey`, then `complete` builds the
    // table from them.
    template <class ReadKey, class Complete>
    bool Prepare(Table& table, const kit::VariantList& list, ReadKey&& readKey, Complete&& complete) noexcept;
    template <class ReadKey>
    void Append(Table& table, const kit::VariantList& list, ReadKey&& readKey) noexcept;
    bool ReadID(IRunStringFindKeys* keys, uint64_t& key) noexcept;
    bool ReadName(size_t position, IRunStringFindKeys* keys, uint64_t& key);

    Table ids_;
    Table names_;
    void KeyNames();
    void AppendSameText() noexcept;

    std::vector<BSTR> nameAt_;
    // The names by their code units: chains of equal texts, and for each
    // name chain (by its first position) whether all its names are one text.
    Table texts_;
    std::vector<bool> oneText_;
    bool textsBuilt_ = false;
    platform::NameKey nameKey_;  // kept for its room
    LCID namesLocale_ = 0;
};

}  // namespace comobjs
