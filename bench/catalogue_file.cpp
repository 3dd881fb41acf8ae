#include "bench/catalogue_file.h"

namespace catalogue_bench {

const std::array<const char*, kEntryKeyCount> kEntryKeys = {
    "Name", "ID", "ModuleID", "Exe", "Params", "DisplayTitle", "DisplayMessage", "VuvedID"};

std::string EntrySection(size_t index) { return "RunStrings.RunString:" + std::to_string(index); }

std::string EntryValue(size_t key, size_t index) {
    const std::string n = std::to_string(index);
    switch (key) {
        case 0: return "Scan to network folder " + n;
        case 1: return std::to_string(1000 + index);
        case 2: return "0x" + std::to_string(20 + index % 64);
        case 3: return "C:\\Program Files\\Orvex\\Tools\\scan" + n + ".exe";
        case 4: return "/device \"Scanner " + n + "\" /batch  ; from the panel";
        case 5: return "Folder " + n + " of the device";
        case 6: return "\"Scans the document into folder " + n + ".\"";
        default: return std::to_string(index % 7);
    }
}

namespace {

// 0: no string list; 1: with references; 2: the same without them.
std::string Catalogue(size_t entries, int titles) {
    std::string text;
    if (titles) text = std::string("[:Strings]\r\nFileName=.\\") + kStringsFileName + "\r\n";
    text += "[RunStrings]\r\nName=Generated catalogue\r\nCount=" + std::to_string(entries) + "\r\n";
    text.reserve(text.size() + entries * 320);
    for (size_t i = 0; i < entries; ++i) {
        text += '[';
        text += EntrySection(i);
        text += "]\r\n";
        for (size_t k = 0; k < kEntryKeyCount; ++k) {
            text += kEntryKeys[k];
            text += '=';
            if (titles && k == 5 && i % 3 == 0) {
                text += titles == 1 ? '@' : 'T';
                text += std::to_string(1 + i % kStringListTexts);
            } else {
                text += EntryValue(k, i);
            }
            text += "\r\n";
        }
    }
    return text;
}

}  // namespace

const char kStringsFileName[] = "texts.ini";

std::string CatalogueText(size_t entries) { return Catalogue(entries, 0); }

std::string ReferencingCatalogueText(size_t entries, bool references) {
    return Catalogue(entries, references ? 1 : 2);
}

std::string StringsFileText() {
    std::string text = "[(%s)::Strings]\r\n";
    for (size_t k = 1; k <= kStringListTexts; ++k)
        text += std::to_string(k) + "=Translated title " + std::to_string(k) + "\r\n";
    return text;
}

}  // namespace catalogue_bench
