#include "runstrings/find_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "kit/com_ptr.h"
#include "platform/locale_sort_key.h"
#include "runstrings/find_keys.h"
#include "support/parallel_blocks.h"

namespace comobjs {

// {abb9b67b-decc-4577-a12f-c21684b275cb}
const IID IID_IRunStringFindKeys = {0xabb9b67b, 0xdecc, 0x4577, {0xa1, 0x2f, 0xc2, 0x16, 0x84, 0xb2, 0x75, 0xcb}};

namespace {

std::atomic<uint64_t> g_findKeysEpoch{0};

uint64_t Mix(uint64_t x) noexcept {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Eight bytes a step: names are hashed once each for the index.
uint64_t HashBytes(const void* bytes, size_t size) noexcept {
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ size;
    const char* p = static_cast<const char*>(bytes);
    size_t left = size;
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ Mix(word)) * 0x100000001b3ULL;
    }
    uint64_t tail = 0;
    if (left) std::memcpy(&tail, p, left);
    return Mix(h ^ tail);
}

// The name key's hash; false when the system gives no key. Throws
// std::bad_alloc.
bool NameHash(BSTR name, uint64_t& hash, platform::NameKey& key) {
    if (!key.Make(name, SysStringLen(name))) return false;
    hash = HashBytes(key.data(), key.size());
    return true;
}

// The code units of a name (null: none), hashed.
uint64_t TextHash(BSTR name) noexcept { return HashBytes(name, SysStringLen(name) * sizeof(OLECHAR)); }

// The keys and text hashes of names [begin, end): false when the system
// gives no key. Throws std::bad_alloc.
bool KeyRange(const BSTR* names, uint64_t* nameKeys, uint64_t* textKeys, size_t begin, size_t end,
              platform::NameKey& key) {
    for (size_t i = begin; i < end; ++i) {
        // The names lie apart in the heap: the one a few steps on is fetched
        // while this one is keyed.
        if (i + 8 < end && names[i + 8]) {
            const char* ahead = reinterpret_cast<const char*>(names[i + 8]);
            __builtin_prefetch(ahead - sizeof(UINT));
            __builtin_prefetch(ahead + 60);
        }
        if (!NameHash(names[i], nameKeys[i], key)) return false;
        if (textKeys) textKeys[i] = TextHash(names[i]);
    }
    return true;
}

// Where a key is the system's sort key, a long list is keyed by a few
// threads of the system's pool at once: the keys are independent, and the
// system's call is most of the build. A thread the pool has to make starts
// working about a millisecond after it is asked for under Wine (one it kept,
// in about 20 µs): one is worth it from about 3,000 names on.
constexpr size_t kNamesPerHelper = 3072;
constexpr size_t kNamesPerBlock = 256;
constexpr unsigned kMostHelpers = 3;

struct KeyJob {
    const BSTR* names;
    uint64_t* nameKeys;
    uint64_t* textKeys;
    std::atomic<bool> failed{false};
};

void KeyBlock(void* context, size_t begin, size_t end) noexcept {
    KeyJob& job = *static_cast<KeyJob*>(context);
    if (job.failed.load(std::memory_order_relaxed)) return;
    try {
        platform::NameKey key;
        if (KeyRange(job.names, job.nameKeys, job.textKeys, begin, end, key)) return;
    } catch (...) {
    }
    job.failed = true;
}

bool KeyAll(const BSTR* names, uint64_t* nameKeys, uint64_t* textKeys, size_t count, platform::NameKey& key) {
    // (Asking for the cores takes a system call.)
    const size_t worth = platform::kNameKeyIsText ? 0 : count / kNamesPerHelper;
    const unsigned helpers = worth == 0 ? 0 : static_cast<unsigned>(std::min<size_t>(worth, SpareCores(kMostHelpers)));
    if (helpers == 0) return KeyRange(names, nameKeys, textKeys, 0, count, key);
    KeyJob job;
    job.names = names;
    job.nameKeys = nameKeys;
    job.textKeys = textKeys;
    RunInBlocks(count, kNamesPerBlock, helpers, kNamesPerHelper, KeyBlock, &job);
    return !job.failed;
}

bool SameText(BSTR a, BSTR b) noexcept {
    const UINT length = SysStringLen(a);
    return length == SysStringLen(b) && (length == 0 || std::memcmp(a, b, length * sizeof(OLECHAR)) == 0);
}

}  // namespace

uint64_t FindKeysEpoch() noexcept { return g_findKeysEpoch.load(std::memory_order_acquire); }
void NoteFindKeysChanged() noexcept { g_findKeysEpoch.fetch_add(1, std::memory_order_acq_rel); }

bool FindIndex::Table::CurrentFor(const kit::VariantList& list, uint64_t now) const noexcept {
    return epoch == now && data == static_cast<const void*>(list.data()) && size == list.size();
}

void FindIndex::Table::Allocate(size_t count) {
    size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    slots.assign(capacity, 0);
    tails.assign(capacity, 0);
    next.assign(count, kNone);
}

void FindIndex::Table::Build(size_t count) {
    Allocate(count);
    for (size_t i = 0; i < count; ++i) Insert(static_cast<uint32_t>(i));
    built = true;
}

// At the end of its key's chain, so that chains keep list order. The table
// has room: at most half of it is used. Gives the chain's first position.
uint32_t FindIndex::Table::Insert(uint32_t position) noexcept {
    const size_t mask = slots.size() - 1;
    size_t s = static_cast<size_t>(Mix(keys[position])) & mask;
    while (slots[s] != 0 && keys[slots[s] - 1] != keys[position]) s = (s + 1) & mask;
    if (slots[s] == 0)
        slots[s] = position + 1;
    else
        next[tails[s] - 1] = position;
    tails[s] = position + 1;
    return slots[s] - 1;
}

uint32_t FindIndex::Table::First(uint64_t key) const noexcept {
    if (slots.empty()) return kNone;
    const size_t mask = slots.size() - 1;
    for (size_t s = static_cast<size_t>(Mix(key)) & mask;; s = (s + 1) & mask) {
        if (slots[s] == 0) return kNone;
        if (keys[slots[s] - 1] == key) return slots[s] - 1;
    }
}

void FindIndex::Table::Clear() noexcept {
    keys = {};
    next = {};
    slots = {};
    tails = {};
    built = false;
    refused = false;
}

void FindIndex::Reset() noexcept {
    ids_.Clear();
    names_.Clear();
    nameAt_ = {};
    texts_.Clear();
    oneText_ = {};
    textsBuilt_ = false;
}

// Every listed name's key, read in one pass over the names gathered, and
// where the key is not the text, the table of the texts beside it. Throws
// std::bad_alloc, also when the system gives no key.
void FindIndex::KeyNames() {
    const size_t count = nameAt_.size();
    constexpr bool texts = !platform::kNameKeyIsText;
    texts_.Clear();
    oneText_ = {};
    textsBuilt_ = false;
    names_.keys.resize(count);
    if (texts) texts_.keys.resize(count);
    if (!KeyAll(nameAt_.data(), names_.keys.data(), texts ? texts_.keys.data() : nullptr, count, nameKey_))
        throw std::bad_alloc();
    if (!texts) {
        names_.Build(count);
        return;
    }
    // For each name chain (by its first position), whether all its names are
    // one text: texts of different hashes differ, and only those of one hash
    // need their code units compared.
    names_.Allocate(count);
    oneText_.assign(count, true);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t head = names_.Insert(static_cast<uint32_t>(i));
        if (head != i && (texts_.keys[i] != texts_.keys[head] || !SameText(nameAt_[i], nameAt_[head])))
            oneText_[head] = false;
    }
    names_.built = true;
    texts_.Build(count);
    textsBuilt_ = true;
}

void FindIndex::AppendSameText() noexcept {
    if (platform::kNameKeyIsText || !names_.built) return;
    const uint32_t position = static_cast<uint32_t>(nameAt_.size() - 1);
    try {
        if (!textsBuilt_ || nameAt_.size() != texts_.keys.size() + 1) throw std::bad_alloc();
        texts_.keys.push_back(TextHash(nameAt_[position]));
        texts_.next.push_back(kNone);
        oneText_.push_back(true);
        if (texts_.keys.size() * 2 > texts_.slots.size())
            texts_.Build(texts_.keys.size());
        else
            texts_.Insert(position);
        const uint32_t head = names_.First(names_.keys[position]);
        if (!SameText(nameAt_[position], nameAt_[head])) oneText_[head] = false;
    } catch (...) {
        // The texts are only ever built with the names: both are made again
        // at the next find.
        names_.Clear();
        nameAt_ = {};
        texts_.Clear();
        oneText_ = {};
        textsBuilt_ = false;
    }
}

bool FindIndex::SameTextChain(BSTR name, uint32_t& first) const noexcept {
    if (!textsBuilt_ || !names_.built) return false;
    uint32_t at = texts_.First(TextHash(name));
    while (at != kNone && !SameText(nameAt_[at], name)) at = texts_.next[at];
    if (at == kNone) return false;
    const uint32_t head = names_.First(names_.keys[at]);
    if (head == kNone || !oneText_[head]) return false;
    first = head;
    return true;
}

template <class ReadKey>
void FindIndex::Append(Table& table, const kit::VariantList& list, ReadKey&& readKey) noexcept {
    const uint64_t now = FindKeysEpoch();
    if (table.refused && table.epoch == now && table.size + 1 == list.size()) {
        // Still not indexable: one element already was not an entry of ours.
        table.data = list.data();
        table.size = list.size();
        return;
    }
    if (!table.built || table.epoch != now || table.size + 1 != list.size() || list.size() >= kNone) {
        table.Clear();
        return;
    }
    const size_t position = list.size() - 1;
    try {
        const VARIANT& element = *list[position].get();
        kit::ComPtr<IRunStringFindKeys> keys;
        if (element.vt != VT_DISPATCH || !element.pdispVal ||
            FAILED(element.pdispVal->QueryInterface(IID_IRunStringFindKeys, keys.put_void())) || !keys) {
            // Not indexable from now on, until the list is loaded again.
            table.Clear();
            table.refused = true;
            table.epoch = now;
            table.data = list.data();
            table.size = list.size();
            return;
        }
        keys->WatchFindKeys();
        uint64_t key = 0;
        if (!readKey(position, keys.get(), key) || FindKeysEpoch() != now) throw std::bad_alloc();
        table.keys.push_back(key);
        table.next.push_back(kNone);
        if (list.size() * 2 > table.slots.size())
            table.Build(list.size());
        else
            table.Insert(static_cast<uint32_t>(position));
    } catch (...) {
        table.Clear();
        return;
    }
    table.data = list.data();
    table.size = list.size();
}

void FindIndex::Appended(const kit::VariantList& list) noexcept {
    Append(ids_, list, [this](size_t, IRunStringFindKeys* keys, uint64_t& key) { return ReadID(keys, key); });
    if (names_.built) {
        try {
            nameAt_.push_back(nullptr);
        } catch (...) {
            names_.Clear();
            nameAt_ = {};
            return;
        }
    }
    Append(names_, list, [this](size_t i, IRunStringFindKeys* keys, uint64_t& key) { return ReadName(i, keys, key); });
    if (!names_.built) nameAt_ = {};
    AppendSameText();
}

bool FindIndex::ReadID(IRunStringFindKeys* keys, uint64_t& key) noexcept {
    key = static_cast<uint64_t>(static_cast<uint32_t>(keys->FindKeyID()));
    return true;
}

bool FindIndex::ReadName(size_t position, IRunStringFindKeys* keys, uint64_t& key) {
    if (nameAt_.size() <= position) nameAt_.resize(position + 1, nullptr);
    nameAt_[position] = keys->FindKeyName();
    return NameHash(nameAt_[position], key, nameKey_);
}

template <class ReadKey, class Complete>
bool FindIndex::Prepare(Table& table, const kit::VariantList& list, ReadKey&& readKey, Complete&& complete) noexcept {
    // Read before the keys: a change made while they are read shows at the
    // next find.
    const uint64_t now = FindKeysEpoch();
    if ((table.built || table.refused) && table.CurrentFor(list, now)) return table.built;
    table.Clear();
    table.epoch = now;
    table.data = list.data();
    table.size = list.size();
    try {
        if (list.size() >= kNone) throw std::bad_alloc();
        table.keys.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const VARIANT& element = *list[i].get();
            kit::ComPtr<IRunStringFindKeys> keys;
            if (element.vt != VT_DISPATCH || !element.pdispVal ||
                FAILED(element.pdispVal->QueryInterface(IID_IRunStringFindKeys, keys.put_void())) || !keys)
                throw std::bad_alloc();
            keys->WatchFindKeys();
            if (!readKey(i, keys.get(), table.keys[i])) throw std::bad_alloc();
        }
        // An entry that changed while the keys were read (code of an outer
        // object the query ran) leaves nothing to trust: this find walks.
        if (FindKeysEpoch() != now) {
            table.Clear();
            return false;
        }
        complete();
    } catch (...) {
        table.Clear();
        table.refused = true;
        return false;
    }
    return true;
}

bool FindIndex::PrepareIDs(const kit::VariantList& list) noexcept {
    return Prepare(
        ids_, list, [this](size_t, IRunStringFindKeys* keys, uint64_t& key) { return ReadID(keys, key); },
        [&] { ids_.Build(list.size()); });
}

uint32_t FindIndex::FirstID(LONG id) const noexcept {
    return ids_.First(static_cast<uint64_t>(static_cast<uint32_t>(id)));
}

bool FindIndex::PrepareNames(const kit::VariantList& list) noexcept {
    const LCID locale = platform::UserSortLocale();
    if (locale != namesLocale_) {
        names_.Clear();
        namesLocale_ = locale;
    }
    // The names are gathered first, and keyed in one pass after: no client
    // code runs between, and the system's key is made name after name.
    const bool ok = Prepare(
        names_, list,
        [this, &list](size_t i, IRunStringFindKeys* keys, uint64_t&) {
            if (i == 0) {
                nameAt_.clear();
                nameAt_.reserve(list.size());
                textsBuilt_ = false;
            }
            nameAt_.push_back(keys->FindKeyName());
            return true;
        },
        [this] { KeyNames(); });
    if (!ok) {
        nameAt_ = {};
        texts_.Clear();
        oneText_ = {};
        textsBuilt_ = false;
        return false;
    }
    return true;
}

bool FindIndex::FirstName(BSTR name, uint32_t& first) const noexcept {
    uint64_t hash = 0;
    try {
        platform::NameKey key;
        if (!NameHash(name, hash, key)) return false;
    } catch (...) {
        return false;
    }
    first = names_.First(hash);
    return true;
}

}  // namespace comobjs
