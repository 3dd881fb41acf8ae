/*
 * Builds the benchmark catalogue purely from entry count, key, index and round, with no clock or
 * random input, so that separate programs generate byte-identical files.
 */
#include "bench/profile_catalogue.h"

#include "platform/windows_api.h"

namespace profile_bench {

const char* const kCollection = "RunStrings";
// CatalogueText writes the keys in this order, and the kernel32 benchmark picks them by slot with
// 9 reads and 10 writes per entry hard-coded, so a change in number must be carried over there.
const std::vector<std::string> kEntryKeys = {"ID",     "Name",         "ModuleID",       "Exe",
                                             "Params", "DisplayTitle", "DisplayMessage", "VuvedID"};

std::string EntrySection(int index) { return std::string(kCollection) + ".RunString:" + std::to_string(index); }

std::string EntryValue(const std::string& key, int index, int round) {
    const std::string n = std::to_string(index);
    // Round 0 adds no suffix and gives the generated file's text; round 1 turns "Entry 5" into
    // "Entry 5-1". ID, ModuleID, Exe and VuvedID ignore the round.
    const std::string r = round ? "-" + std::to_string(round) : std::string();
    if (key == "ID") return std::to_string(1000 + index);
    if (key == "Name") return "Entry " + n + r;
    if (key == "ModuleID") return "0x" + std::to_string(4096 + index % 64);
    if (key == "Exe") return "C:\\Program Files\\Suite\\tool" + n + ".exe";
    if (key == "Params") return "-run \"" + n + "\" -mode" + r + " ;no remark";
    if (key == "DisplayTitle") return "Title of entry " + n + r;
    if (key == "DisplayMessage") return "\"Message shown for entry " + n + r + "\"";
    // Reached by VuvedID and by any unknown key: index 8 gives "1,3".
    return std::to_string(index % 7) + "," + std::to_string(index % 5);
}

std::string CatalogueText(int entries) {
    std::string text = "[" + std::string(kCollection) + "]\r\nName=" + kCollection + "\r\nCount=" +
                       std::to_string(entries) + "\r\n";
    for (int i = 0; i < entries; ++i) {
        text += "[" + EntrySection(i) + "]\r\n";
        for (const std::string& key : kEntryKeys) text += key + "=" + EntryValue(key, i, 0) + "\r\n";
    }
    return text;
}

std::string CatalogueFileName(int entries) { return "catalogue_" + std::to_string(entries) + ".ini"; }

}  // namespace profile_bench
