// The floors a catalogue load and save are measured against: the least work
// any reader or writer of the file must do.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_api.h"

namespace catalogue_bench {

struct FloorLine {
    std::string_view section, key, value;
};

// Reads the whole file and splits it with memchr into lines and each line
// into key and value at its first "=" (headers set the section), as string
// views into `bytes` (not zero-filled first). False when the file cannot be read.
bool FloorParse(const char* file, std::unique_ptr<char[]>& bytes, std::vector<FloorLine>& lines);

// Formats the catalogue's lines ("[section]", "key=value", CRLF) from values
// held in memory into one buffer and replaces `file` with it in one write,
// as an atomic replace does: a temporary file, fsync, rename.
struct FloorEntry {
    std::string section;
    std::string values[8];
};
bool FloorWrite(const char* file, const std::string& header, const std::vector<FloorEntry>& entries);

// The least a load that hands out the catalogue's objects must add to the
// floor parse: per entry one object holding its values, each text a BSTR
// widened straight from the file's bytes, each number parsed. The save
// counterpart formats the lines from those values, narrowing each text, into
// one buffer written once.
bool IsNumberKey(size_t key);  // an index into kEntryKeys
struct FloorObject {
    BSTR texts[8] = {};  // null for the number keys
    long numbers[8] = {};
    FloorObject() = default;
    FloorObject(const FloorObject&) = delete;
    FloorObject& operator=(const FloorObject&) = delete;
    ~FloorObject();
};
using FloorObjects = std::vector<std::unique_ptr<FloorObject>>;
bool FloorLoadObjects(const char* file, FloorObjects& objects);
bool FloorWriteObjects(const char* file, const std::string& header, const std::vector<std::string>& sections,
                       const FloorObjects& objects);

// The floor with objects as the load's contract has it, and no more: the
// file read and split into lines with memchr, and in the same pass, per
// entry, one heap block of `entrySize` bytes (the size of the module's entry
// object) holding its values: five texts, each allocated as a BSTR with
// SysAllocStringLen and widened from the file's bytes, and three numbers
// parsed. Nothing else is kept: no table of lines, no copies of keys.
struct EntryBlocks {
    std::vector<void*> blocks;
    ~EntryBlocks() { Clear(); }
    void Clear();
};
bool FloorLoadEntryBlocks(const char* file, size_t entrySize, EntryBlocks& objects);

}  // namespace catalogue_bench
