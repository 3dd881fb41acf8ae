#include "bench/catalogue_floor.h"

#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "bench/catalogue_file.h"
#include "bench/floor_files.h"

namespace catalogue_bench {
namespace {

void Append(std::string& out, const char* text, size_t length) { out.append(text, length); }

// Decimal or "0x" hexadecimal digits at the start of `text`.
long ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

// Calls `header(line)` for each "[...]" line and `key(line, eq)` for each
// line with '=' at `eq`, lines found with memchr and cut before CR LF.
template <class Header, class Key>
bool ForEachLine(const char* p, const char* const end, Header&& header, Key&& key) {
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        const char* last = eol;
        if (last > p && last[-1] == '\r') --last;
        const std::string_view line(p, static_cast<size_t>(last - p));
        if (!line.empty() && *p == '[') {
            if (!header(line)) return false;
        } else if (const char* eq = static_cast<const char*>(std::memchr(p, '=', line.size()))) {
            if (!key(line, eq)) return false;
        }
        p = eol + 1;
    }
    return true;
}

}  // namespace

bool FloorParse(const char* file, std::unique_ptr<char[]>& bytes, std::vector<FloorLine>& lines) {
    lines.clear();
    size_t size = 0;
    if (!ReadAll(file, bytes, size)) return false;
    std::string_view section;
    return ForEachLine(
        bytes.get(), bytes.get() + size,
        [&](std::string_view line) {
            const char* close = static_cast<const char*>(std::memchr(line.data(), ']', line.size()));
            if (close) section = std::string_view(line.data() + 1, static_cast<size_t>(close - line.data() - 1));
            return true;
        },
        [&](std::string_view line, const char* eq) {
            lines.push_back({section, std::string_view(line.data(), static_cast<size_t>(eq - line.data())),
                             std::string_view(eq + 1, static_cast<size_t>(line.data() + line.size() - eq - 1))});
            return true;
        });
}

bool IsNumberKey(size_t key) { return key == 1 || key == 2 || key == 7; }

FloorObject::~FloorObject() {
    for (BSTR text : texts) SysFreeString(text);
}

bool FloorLoadObjects(const char* file, FloorObjects& objects) {
    objects.clear();
    std::unique_ptr<char[]> bytes;
    std::vector<FloorLine> lines;
    if (!FloorParse(file, bytes, lines)) return false;
    // The collection's two lines, then eight an entry in the saved order.
    if (lines.size() < 2 || (lines.size() - 2) % kEntryKeyCount != 0) return false;
    const size_t entries = (lines.size() - 2) / kEntryKeyCount;
    objects.reserve(entries);
    for (size_t i = 0; i < entries; ++i) {
        auto object = std::make_unique<FloorObject>();
        for (size_t k = 0; k < kEntryKeyCount; ++k) {
            const std::string_view value = lines[2 + i * kEntryKeyCount + k].value;
            if (IsNumberKey(k)) {
                object->numbers[k] = ParseNumber(value);
                continue;
            }
            BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(value.size()));
            if (!text) return false;
            for (size_t c = 0; c < value.size(); ++c) text[c] = static_cast<unsigned char>(value[c]);
            object->texts[k] = text;
        }
        objects.push_back(std::move(object));
    }
    return true;
}

namespace {

// Where an entry block keeps its values: the five BSTRs first, then the numbers.
struct BlockValues {
    BSTR texts[5];
    long numbers[3];
};

}  // namespace

void EntryBlocks::Clear() {
    for (void* block : blocks) {
        for (BSTR text : static_cast<BlockValues*>(block)->texts) SysFreeString(text);
        std::free(block);
    }
    blocks.clear();
}

bool FloorLoadEntryBlocks(const char* file, size_t entrySize, EntryBlocks& objects) {
    objects.Clear();
    if (entrySize < sizeof(BlockValues)) return false;
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    if (!ReadAll(file, bytes, size)) return false;
    BlockValues* entry = nullptr;  // null in the collection's own section, the first
    bool collection = false;
    size_t key = 0, text = 0, number = 0;
    return ForEachLine(
        bytes.get(), bytes.get() + size,
        [&](std::string_view) {
            if (!collection) return collection = true;
            entry = static_cast<BlockValues*>(std::malloc(entrySize));
            if (!entry) return false;
            for (BSTR& t : entry->texts) t = nullptr;
            objects.blocks.push_back(entry);
            key = text = number = 0;
            return true;
        },
        [&](std::string_view line, const char* eq) {
            if (!entry) return true;
            const std::string_view value(eq + 1, static_cast<size_t>(line.data() + line.size() - eq - 1));
            if (IsNumberKey(key)) {
                if (number < 3) entry->numbers[number++] = ParseNumber(value);
            } else if (text < 5) {
                BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(value.size()));
                if (!wide) return false;
                for (size_t c = 0; c < value.size(); ++c) wide[c] = static_cast<unsigned char>(value[c]);
                entry->texts[text++] = wide;
            }
            ++key;
            return true;
        });
}

bool FloorWriteObjects(const char* file, const std::string& header, const std::vector<std::string>& sections,
                       const FloorObjects& objects) {
    if (sections.size() != objects.size()) return false;
    size_t size = header.size();
    for (size_t i = 0; i < objects.size(); ++i) {
        size += sections[i].size() + 4;
        for (size_t k = 0; k < kEntryKeyCount; ++k)
            size += std::strlen(kEntryKeys[k]) + (IsNumberKey(k) ? 11 : SysStringLen(objects[i]->texts[k])) + 3;
    }
    std::string out(size, '\0');  // an upper bound; cut to what was written
    char* p = out.data();
    const auto put = [&](const char* text, size_t length) {
        std::memcpy(p, text, length);
        p += length;
    };
    put(header.data(), header.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        put("[", 1);
        put(sections[i].data(), sections[i].size());
        put("]\r\n", 3);
        for (size_t k = 0; k < kEntryKeyCount; ++k) {
            put(kEntryKeys[k], std::strlen(kEntryKeys[k]));
            put("=", 1);
            if (IsNumberKey(k)) {
                p = std::to_chars(p, p + 11, objects[i]->numbers[k]).ptr;
                put("\r\n", 2);
                continue;
            }
            const BSTR text = objects[i]->texts[k];
            const UINT length = SysStringLen(text);
            for (UINT c = 0; c < length; ++c) *p++ = static_cast<char>(text[c]);
            put("\r\n", 2);
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return WriteOnce(file, out);
}

bool FloorWrite(const char* file, const std::string& header, const std::vector<FloorEntry>& entries) {
    std::string out;
    size_t size = header.size();
    for (const FloorEntry& e : entries) {
        size += e.section.size() + 4;
        for (size_t k = 0; k < kEntryKeyCount; ++k) size += std::strlen(kEntryKeys[k]) + e.values[k].size() + 3;
    }
    out.reserve(size);
    out += header;
    for (const FloorEntry& e : entries) {
        out += '[';
        out += e.section;
        out += "]\r\n";
        for (size_t k = 0; k < kEntryKeyCount; ++k) {
            Append(out, kEntryKeys[k], std::strlen(kEntryKeys[k]));
            out += '=';
            out += e.values[k];
            out += "\r\n";
        }
    }
    return WriteOnce(file, out);
}

}  // namespace catalogue_bench
