#include "tools/catalogue/lint.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <fstream>
#include <map>
#include <set>

#include "support/catalogue_format.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/catalogue_text.h"
#include "tools/catalogue/system_text.h"
#include "tools/catalogue/text_checks.h"

namespace catalogue {
namespace {

namespace format = comobjs::catalogue_format;
const char* const kSameAs = format::kSameAsKey;
const char* const kIniStrings = format::kStringListSection;
const char* const kStringsFileSection = format::kStringsFileSection;
const char* const kStringsFileKey = format::kStringsFileKey;
const char* const kCountKey = format::kCountKey;
const char* const kNameKey = format::kNameKey;
// Beyond this many missing entry sections the module is not asked to load
// the collection: it would create every one of them.
constexpr long kMissingEntryLimit = 10000;
constexpr size_t kMissingReported = 10;
constexpr size_t kUtf8LinesReported = 10;
const char kConvertHint[] =
    "save the file as Windows-1252, for example with: iconv -f UTF-8 -t WINDOWS-1252 in.ini > out.ini";

// True when `text` holds bytes of 0x80 and above and all of them form
// well-formed UTF-8 sequences: text saved as UTF-8, not Windows-1252.
bool IsMultiByteUtf8(const std::string& text) {
    bool multi = false;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        if (b >= 0xF5) length = 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        multi = true;
        i += length;
    }
    return multi;
}

// A text for a message, cut when long.
std::string Shown(const std::string& narrow) {
    std::string utf8 = NarrowToUtf8(narrow.size() > 80 ? narrow.substr(0, 77) : narrow);
    if (narrow.size() > 80) utf8 += "...";
    return Quoted(utf8);
}

std::string ShownWide(const WideString& wide) {
    std::string narrow;
    if (!WideToNarrow(wide, narrow)) return Quoted(WideToUtf8(wide));
    return Shown(narrow);
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The prefix and index that compose a collection section's name.
bool CollectionPlaceOf(const std::string& section, std::string& prefix, LONG& index) {
    format::SectionPlace place;
    if (format::ParseSectionName(section, format::kCollectionTypeName, place) != format::SectionMatch::Match) {
        return false;
    }
    prefix = place.prefix;
    index = place.index;
    return true;
}

// What readers that take number prefixes (Wine's profile functions) make
// of a Count written with one: 0x hexadecimal, 0o octal, 0b binary.
long PrefixedReading(const std::string& text) {
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    i += 1;  // the 0
    const char form = i < text.size() ? text[i] : 'x';
    const unsigned base = form == 'o' ? 8 : form == 'b' ? 2 : 16;
    uint32_t value = 0;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    return static_cast<long>(static_cast<int32_t>(negative ? 0u - value : value));
}

class Lint {
public:
    Lint(CollectionSource& source, const std::string& displayName, const std::string& file, const std::string& bytes,
         const LintOptions& options, std::vector<Finding>& findings)
        : source_(source), display_(displayName), file_(file), bytes_(bytes),
          options_(options), findings_(findings) {}

    bool Run(std::string& error) {
        if (!ini_.Parse(bytes_, false, error)) return false;
        CheckEncoding();
        CheckLines();
        ReadSections();
        CheckSectionNames();
        ReadStringList();
        std::vector<std::string> collections;
        if (options_.onePlace) {
            WideString wide;
            std::string narrow;
            if (!Utf8ToWide(CollectionSectionName(options_.prefix, options_.index), wide) ||
                !WideToNarrow(wide, narrow)) {
                error = "the prefix has no form in the catalogue's code page";
                return false;
            }
            collections.push_back(narrow);
        } else {
            for (const std::string& section : sections_) {
                std::string prefix;
                LONG index;
                if (CollectionPlaceOf(section, prefix, index) && IsFirst(section, firstSeen_)) collections.push_back(section);
            }
            if (collections.empty()) collections.push_back(format::kCollectionTypeName);
        }
        for (const std::string& collection : collections) {
            if (options_.progress) options_.progress("checking [" + NarrowToUtf8(collection) + "]");
            if (!CheckCollection(collection, error)) return false;
        }
        if (!options_.onePlace) CheckOrphanEntrySections();
        return true;
    }

private:
    // ---- findings ----
    // `line` 0: the line of the key in the first section of that name, else
    // of the section's header.
    void Report(const char* code, const std::string& file, const std::string& section, const std::string& key,
                Severity severity, const std::string& message, size_t line = 0) {
        const std::string id = file + '\n' + LowerAscii(section) + '\n' + LowerAscii(key) + '\n' + message;
        if (!reported_.insert(id).second) return;
        reportedKeys_.insert(LowerAscii(section) + '\n' + LowerAscii(key));
        if (line == 0) line = (file == display_ ? ini_ : *strings_).NarrowLineOf(section, key);
        findings_.push_back(
            Finding{file, line, NarrowToUtf8(section), NarrowToUtf8(key), severity, code, message});
    }
    void Error(const char* code, const std::string& section, const std::string& key, const std::string& message,
               size_t line = 0) {
        Report(code, display_, section, key, Severity::Error, message, line);
    }
    void Warning(const char* code, const std::string& section, const std::string& key, const std::string& message,
                 size_t line = 0) {
        Report(code, display_, section, key, Severity::Warning, message, line);
    }
    bool AlreadyReported(const std::string& section, const std::string& key) const {
        return reportedKeys_.count(LowerAscii(section) + '\n' + LowerAscii(key)) != 0;
    }

    void CheckEncoding() {
        if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            Warning("utf8-bom", "", "",
                    "the file begins with a UTF-8 byte order mark: Windows does not recognise it and loses the "
                    "first line; catalogues are Windows-1252 text (" + std::string(kConvertHint) + ")",
                    1);
        }
    }

    // Line by line: UTF-8 where Windows-1252 is read, and quotes the profile
    // functions take away.
    void CheckLines() {
        size_t utf8Lines = 0;
        std::string section;
        for (size_t i = 0; i < ini_.LineCount(); ++i) {
            const LineKind kind = ini_.Kind(i);
            if (kind == LineKind::Header) section = ini_.ToNarrow(ini_.Name(i));
            const std::string text = ini_.ToNarrow(ini_.Text(i));
            if (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) continue;
            const std::string key = kind == LineKind::Key ? ini_.ToNarrow(ini_.Name(i)) : std::string();
            // A UTF-16 file holds Unicode text: only narrow files can hold UTF-8 by mistake.
            if (!ini_.Utf16() && kind != LineKind::Comment && IsMultiByteUtf8(text) &&
                ++utf8Lines <= kUtf8LinesReported) {
                Warning("utf8-text", section, key,
                        "the line holds UTF-8 text, which is read as Windows-1252 (" +
                            Quoted(NarrowToUtf8(text.substr(0, 60))) + "); " + kConvertHint,
                        i + 1);
            }
            if (kind == LineKind::Key) {
                const std::string value = ini_.ToNarrow(ini_.RawValue(i));
                if (EnclosedInQuotes(value)) {
                    Warning("quotes-stripped", section, key,
                            "the profile functions remove the quotes around the value: it reads as " +
                                Shown(value.substr(1, value.size() - 2)),
                            i + 1);
                }
            }
        }
        if (utf8Lines > kUtf8LinesReported) {
            Warning("utf8-text", "", "",
                    std::to_string(utf8Lines) + " lines hold UTF-8 text in all; " + kConvertHint, 1);
        }
    }

    // ---- sections ----
    void ReadSections() {
        sections_ = ini_.NarrowSectionNames();
        std::map<std::string, int> seen;
        for (const std::string& section : sections_) {
            const std::string lower = LowerAscii(section);
            if (++seen[lower] == 1) {
                actual_[lower] = section;
            } else if (seen[lower] == 2) {
                const std::vector<size_t> headers = ini_.NarrowSectionLines(section);
                Warning("duplicate-section", section, "", "the section appears more than once; readers may take only the first",
                        headers.size() > 1 ? headers[1] : 0);
            }
        }
        for (const std::string& section : sections_) {
            const std::string target = ini_.NarrowValueOr(section, kSameAs);
            if (!target.empty()) sameAsTargets_.insert(LowerAscii(target));
        }
    }

    // True once per name: for the first of duplicate sections.
    bool IsFirst(const std::string& section, std::set<std::string>& seen) {
        return seen.insert(LowerAscii(section)).second;
    }

    bool HasSection(const std::string& section) const { return actual_.count(LowerAscii(section)) != 0; }
    std::string Spelled(const std::string& section) const {
        auto it = actual_.find(LowerAscii(section));
        return it == actual_.end() ? section : it->second;
    }

    void CheckSectionNames() {
        for (const std::string& section : sections_) {
            if (section.size() > kSectionNameLimit) {
                Warning("long-section-name", section, "",
                        "the section name is " + std::to_string(section.size()) +
                            " bytes long; readers that keep 127 bytes of a section name do not find its keys");
            }
        }
    }

    // The section that the keys of `section` are read from, after one
    // "SameAs"; reports what is wrong with the redirection.
    std::string Resolve(const std::string& section) {
        const std::string value = ini_.NarrowValueOr(section, kSameAs);
        if (value.empty()) return section;
        const std::string target = value;
        for (const std::string& key : ini_.NarrowKeyNames(section)) {
            if (!SameName(key, kSameAs)) {
                Warning("ignored-beside-sameas", section, key, "ignored: the section redirects with SameAs, so its own keys are not read");
            }
        }
        if (SameName(target, section)) {
            Warning("sameas-self", section, kSameAs, "names its own section");
            return section;
        }
        if (!HasSection(target)) {
            Error("sameas-missing", section, kSameAs,
                  "names section " + Shown(target) + ", which does not exist: the values read as empty");
            return target;
        }
        if (!ini_.NarrowValueOr(target, kSameAs).empty()) {
            Error("sameas-chained", section, kSameAs,
                  "names section " + Shown(Spelled(target)) +
                      ", which itself redirects with SameAs; a load does not follow the second redirection");
        }
        return Spelled(target);
    }

    // ---- string list ----
    void ReadStringList() {
        std::string fileName;
        const bool named = ini_.NarrowValue(kIniStrings, kStringsFileKey, fileName) && !fileName.empty();
        stringsFile_ = file_;
        stringsDisplay_ = display_;
        if (named) {
            const bool relative = fileName.size() >= 2 && fileName[0] == '.' && (fileName[1] == '\\' || fileName[1] == '/');
            if (relative) {
                stringsFile_ = format::StringsFileFor(file_, fileName);
                const size_t shownEnd = display_.find_last_of("\\/");
                stringsDisplay_ = (shownEnd == std::string::npos ? std::string() : display_.substr(0, shownEnd + 1)) +
                                  NarrowToUtf8(fileName.substr(2));
            } else {
                stringsFile_ = format::StringsFileFor(file_, fileName);
                stringsDisplay_ = NarrowToUtf8(fileName);
                if (fileName.find_first_of("\\/") == std::string::npos) {
                    Warning("bare-strings-file", kIniStrings, kStringsFileKey,
                            "a bare file name is looked up in the Windows folder, not beside the catalogue; write "
                            ".\\" + NarrowToUtf8(fileName) + " for a file in the catalogue's folder");
                }
            }
            if (fileName.find_first_of("\\/") != std::string::npos && KindOfFile(stringsFile_) == FileKind::Missing) {
                Error("strings-file-missing", kIniStrings, kStringsFileKey,
                      "the strings file " + Quoted(stringsDisplay_) + " does not exist; references to it stay literal");
            }
        }
        if (stringsFile_ != file_) {
            std::string stringsBytes, why;
            if (KindOfFile(stringsFile_) != FileKind::Missing && !ReadRegularFile(stringsFile_, stringsBytes, why)) {
                Error("strings-file-unreadable", kIniStrings, kStringsFileKey,
                      "the strings file " + Quoted(stringsDisplay_) + " cannot be read: " + why);
            }
            std::string ignored;
            stringsText_.Parse(std::move(stringsBytes), false, ignored);
            strings_ = &stringsText_;
        } else {
            strings_ = &ini_;
        }
        const CatalogueText& strings = *strings_;
        for (long i = 1;; ++i) {
            const std::string key = std::to_string(i);
            bool fromStringsFile = true;
            std::string text = strings.NarrowValueOr(kStringsFileSection, key);
            if (text.empty()) {
                fromStringsFile = false;
                text = ini_.NarrowValueOr(kIniStrings, key);
            }
            if (text.empty()) break;
            if (text.size() > kStringListTextLimit) {
                Report("long-list-text", fromStringsFile ? stringsDisplay_ : display_,
                       fromStringsFile ? kStringsFileSection : kIniStrings, key, Severity::Warning,
                       "the text is " + std::to_string(text.size()) +
                           " bytes long; readers that keep 255 bytes of a string-list text cut it");
            }
            texts_.push_back(text);
        }
        CheckUnreachableTexts(strings, stringsDisplay_, kStringsFileSection);
        CheckUnreachableTexts(ini_, display_, kIniStrings);
    }

    void CheckUnreachableTexts(const CatalogueText& reader, const std::string& shownFile, const char* section) {
        for (const std::string& key : reader.NarrowKeyNames(section)) {
            if (!AllDigits(key)) continue;
            if (key.size() > 1 && key[0] == '0') {
                Report("list-key-leading-zero", shownFile, section, key, Severity::Warning,
                       "never read: texts are numbered without leading zeros");
            } else if (key == "0") {
                Report("list-key-zero", shownFile, section, key, Severity::Warning, "never read: texts are numbered from 1");
            } else if ((key.size() > 9 || std::stol(key) > static_cast<long>(texts_.size())) &&
                       !reader.NarrowValueOr(section, key).empty()) {
                Report("list-key-unreachable", shownFile, section, key, Severity::Warning,
                       "never read: the string list ends before it, at the missing or empty text " +
                           std::to_string(texts_.size() + 1));
            }
        }
    }

    std::string ListSize() const {
        if (texts_.empty()) return "the file has no string list";
        return "the string list has " + std::to_string(texts_.size()) + (texts_.size() == 1 ? " text" : " texts");
    }

    // ---- collections ----
    bool CheckCollection(const std::string& section, std::string& error) {
        // The prefix as the module takes it (UTF-8 here), and the index.
        std::string prefix = options_.prefix;
        LONG index = options_.index;
        bool addressable = true;
        if (!options_.onePlace) {
            std::string narrowPrefix;
            addressable = CollectionPlaceOf(section, narrowPrefix, index);
            prefix = NarrowToUtf8(narrowPrefix);
        }
        if (!HasSection(section)) {
            Error("collection-missing", section, "", "the collection section does not exist: the catalogue loads empty");
            return true;
        }
        const std::string resolved = Resolve(section);
        resolvedCollections_.insert(LowerAscii(resolved));
        if (!SameName(resolved, section)) redirectedCollections_[LowerAscii(section)] = resolved;

        std::string name;
        if (ini_.NarrowValue(resolved, kNameKey, name) && name.size() > kCollectionNameLimit) {
            Warning("long-collection-name", resolved, kNameKey,
                    "the collection name is " + std::to_string(name.size()) +
                        " bytes long; readers that keep 49 bytes of a collection name cut it");
        }

        // Entry sections beneath the resolved section, by index.
        std::map<long, std::string> entrySections;
        for (const std::string& candidate : sections_) {
            format::SectionPlace place;
            const format::SectionMatch match = format::ParseSectionName(candidate, format::kEntryTypeName, place);
            if (match == format::SectionMatch::Other || !SameName(place.prefix, resolved)) continue;
            if (match == format::SectionMatch::BadIndex) {
                Warning("entry-section-name", candidate, "", "never loaded: entry sections are numbered 0, 1, 2 and so on, without leading zeros");
                continue;
            }
            if (place.index >= 0) entrySections.emplace(place.index, candidate);
        }

        std::string countText;
        const bool hasCount = ini_.NarrowValue(resolved, kCountKey, countText);
        // Count as Windows reads it, the same on every build: the profile
        // functions of other systems read more forms (Wine takes 0x10 as 16).
        const format::CountText reading = format::ReadCountText(countText);
        const long count = hasCount && !countText.empty() ? reading.value : 0;
        if (!hasCount || countText.empty()) {
            if (!entrySections.empty()) {
                Error("count-missing", resolved, kCountKey,
                      "missing: the collection loads no entries, but " + std::to_string(entrySections.size()) +
                          (entrySections.size() == 1 ? " entry section follows it" : " entry sections follow it"));
            }
        } else if (reading.prefixed) {
            Error("count-not-decimal", resolved, kCountKey,
                  Shown(countText) + " is not a decimal number: Windows reads it as " + std::to_string(count) +
                      ", Wine's profile functions as " + std::to_string(PrefixedReading(countText)) +
                      "; write Count in plain decimal");
        } else if (!reading.hasDigits) {
            Error("count-not-decimal", resolved, kCountKey,
                  Shown(countText) + " is not a number: it reads as 0 and the collection loads no entries");
        } else if (reading.outOfRange) {
            Error("count-out-of-range", resolved, kCountKey,
                  Shown(countText) + " lies outside the signed 32-bit range: it reads as " + std::to_string(count));
        } else if (!AllDigits(countText)) {
            Warning("count-not-decimal", resolved, kCountKey,
                    Shown(countText) + " is not a plain decimal number; it reads as " + std::to_string(count) +
                        (count < 0 ? ", and a negative Count loads nothing" : ""));
        }

        std::vector<long> missing;
        for (long i = 0; i < count && missing.size() <= static_cast<size_t>(kMissingEntryLimit); ++i) {
            if (!entrySections.count(i)) missing.push_back(i);
        }
        for (size_t k = 0; k < missing.size() && k < kMissingReported; ++k) {
            Error("count-entry-missing", resolved, kCountKey,
                  "Count is " + std::to_string(count) + ", but section " +
                      Shown(format::SectionName(resolved, format::kEntryTypeName, static_cast<LONG>(missing[k]))) +
                      " does not exist: it loads as an empty entry");
        }
        if (missing.size() > kMissingReported) {
            Error("count-entries-missing", resolved, kCountKey,
                  "Count is " + std::to_string(count) + ", and " +
                      (missing.size() > static_cast<size_t>(kMissingEntryLimit) ? "more than " : "") +
                      std::to_string(missing.size()) + " entry sections are missing in all");
        }
        for (const auto& [i, entrySection] : entrySections) {
            if (i >= count && hasCount && !countText.empty()) {
                Warning("entry-beyond-count", entrySection, "",
                        "never loaded: it lies beyond the collection's Count (" + std::to_string(count) + ")");
            }
        }

        // What each entry's keys say, read from the file.
        const bool tooMany = missing.size() > static_cast<size_t>(kMissingEntryLimit);
        std::vector<std::string> valueSections(tooMany ? 0 : static_cast<size_t>(std::max(count, 0L)));
        for (const auto& [i, entrySection] : entrySections) {
            if (i >= count) continue;
            const std::string values = Resolve(entrySection);
            CheckEntryKeys(values);
            if (!tooMany) valueSections[static_cast<size_t>(i)] = values;
        }

        if (!addressable) {
            Warning("collection-unaddressable", section, "", "no prefix and index compose this section name, so no collection loads it");
            return true;
        }
        if (tooMany) return true;
        return CheckLoadedValues(section, prefix, index, valueSections, error);
    }

    void CheckEntryKeys(const std::string& section) {
        if (!checkedEntrySections_.insert(LowerAscii(section)).second) return;
        std::set<std::string> seen;
        for (const std::string& key : ini_.NarrowKeyNames(section)) {
            if (!seen.insert(LowerAscii(key)).second) {
                const std::vector<size_t> keyLines = ini_.NarrowKeyLineNumbers(section, key);
                Warning("duplicate-key", section, key, "the key appears more than once; readers may take only the first",
                        keyLines.size() > 1 ? keyLines[1] : 0);
                continue;
            }
            if (SameName(key, kSameAs)) continue;
            const EntryKey* known = nullptr;
            for (const EntryKey& candidate : kEntryKeys) {
                if (SameName(key, KeyName(candidate))) known = &candidate;
            }
            if (!known) {
                Warning("unknown-key", section, key,
                        "not a key of an entry (" + KeyList() + "); nothing reads it");
                continue;
            }
            std::string raw;
            ini_.NarrowValue(section, key, raw);
            if (raw.size() > kValueLimit) {
                Warning("long-value", section, key,
                        "the value is " + std::to_string(raw.size()) +
                            " bytes long; readers that keep 1023 bytes of a value cut it");
            }
            if (IsTextKey(*known)) CheckTextValue(section, key, raw);
            else CheckNumberValue(section, key, raw);
        }
    }

    void CheckTextValue(const std::string& section, const std::string& key, const std::string& raw) {
        const std::string stored = StoredText(raw);
        if (!LooksLikeReference(stored)) return;
        const long n = ReferenceNumber(stored);
        if (n >= 1 && static_cast<size_t>(n) <= texts_.size()) return;
        if (n <= 0) {
            Warning("reference-zero", section, key, Shown(stored) + " stays literal: string-list texts are numbered from 1");
        } else {
            Error("reference-literal", section, key, Shown(stored) + " stays literal: " + ListSize());
        }
    }

    void CheckNumberValue(const std::string& section, const std::string& key, const std::string& raw) {
        if (TrimProfileBlanks(raw).empty()) return;
        const NumberReading reading = ReadNumber(raw);
        if (!reading.hasDigits) {
            Warning("number-not-number", section, key, Shown(raw) + " is not a number; it reads as 0");
        } else if (reading.trailingText) {
            Warning("number-trailing-text", section, key,
                    "the text after the number is ignored; " + Shown(raw) + " reads as " + std::to_string(reading.value));
        }
        if (reading.hexTooLong) Warning("number-hex-too-long", section, key, "only the first eight hexadecimal digits count");
        if (reading.outOfRange) Warning("number-out-of-range", section, key, Shown(raw) + " lies outside the signed 32-bit range");
    }

    // ---- what the module makes of it ----
    bool CheckLoadedValues(const std::string& sectionOfPlace, const std::string& prefix, LONG index,
                           const std::vector<std::string>& valueSections, std::string& error) {
        CollectionPlace place;
        place.file = file_;
        place.prefix = prefix;
        place.index = index;
        place.cob = options_.cob;
        CollectionValues loaded;
        kit::ComPtr<DIBraktRunStrings2> collection;
        HRESULT hr = source_.CreateCollection(place.cob, collection);
        if (FAILED(hr)) {
            error = display_ + ": cannot create a run-string collection from " + source_.Describe() + ": " +
                    CallFailure("CreateInstance", hr);
            return false;
        }
        // A collection the module refuses to load is a finding about the file.
        if (FAILED(IniLoadInto(collection.get(), place, error))) {
            Error("collection-load-failed", sectionOfPlace, "", "the module cannot load the collection: " + error);
            return true;
        }
        if (FAILED(ReadCollection(collection.get(), loaded, error))) {
            error = display_ + ": " + error;
            return false;
        }
        std::map<LONG, size_t> firstWithId;
        for (size_t i = 0; i < loaded.entries.size() && i < valueSections.size(); ++i) {
            const std::string& section = valueSections[i];
            if (section.empty()) continue;
            const EntryValues& entry = loaded.entries[i];
            for (EntryKey key : kEntryKeys) {
                if (IsTextKey(key)) CheckLoadedText(section, KeyName(key), TextOf(entry, key));
            }
            // An entry without an ID key (a broken redirection, say) has no ID to repeat.
            std::string idText;
            if (!ini_.NarrowValue(section, KeyName(kIdField), idText) || TrimProfileBlanks(idText).empty()) continue;
            auto [it, first] = firstWithId.emplace(NumberOf(entry, kIdField), i);
            if (!first) {
                Warning("duplicate-id", section, KeyName(kIdField),
                        "ID " + std::to_string(NumberOf(entry, kIdField)) + " is also the ID of entry " + std::to_string(it->second) +
                            " (" + Shown(valueSections[it->second]) + "); IDFind finds only the first");
            }
        }
        return RoundTrip(collection.get(), loaded, valueSections, error);
    }

    void CheckLoadedText(const std::string& section, const std::string& key, const WideString& value) {
        std::string narrow;
        if (!WideToNarrow(value, narrow)) return;
        const bool reportedBefore = AlreadyReported(section, key);
        for (const std::string& problem : SurvivalProblems(narrow)) {
            Warning("text-not-surviving", section, key, "the entry's text " + Shown(narrow) + " " + problem + ": saving the catalogue changes it");
        }
        // A reference that stayed literal has had its finding already.
        const long n = ReferenceNumber(narrow);
        if (n != 0 && !reportedBefore) {
            Warning("text-becomes-reference", section, key,
                    "the entry's text " + Shown(narrow) + " begins with @" + std::to_string(n) +
                        ": saved and loaded again it is read as a reference to the string list");
        }
    }

    // Saves the loaded collection into a scratch file and loads it back: a
    // value that comes back different does not survive a save. Only what no
    // other finding explains is reported.
    bool RoundTrip(DIBraktRunStrings2* collection, const CollectionValues& loaded,
                   const std::vector<std::string>& valueSections, std::string& error) {
        ScratchFile scratch;
        if (options_.progress) options_.progress("saving and loading the collection again");
        if (!scratch.Create(error)) return Failed(error);
        CollectionPlace place;
        place.file = scratch.path();
        place.cob = options_.cob;
        if (FAILED(SaveCollection(collection, place, error))) return Failed(error);
        CollectionValues again;
        kit::ComPtr<DIBraktRunStrings2> reloaded;
        if (FAILED(LoadCollection(source_, place, reloaded, error)) ||
            FAILED(ReadCollection(reloaded.get(), again, error))) {
            return Failed(error);
        }
        for (size_t i = 0; i < loaded.entries.size() && i < again.entries.size() && i < valueSections.size(); ++i) {
            const std::string& section = valueSections[i];
            if (section.empty()) continue;
            for (EntryKey key : kEntryKeys) {
                if (SameValue(loaded.entries[i], again.entries[i], key) || AlreadyReported(section, KeyName(key))) {
                    continue;
                }
                Warning("save-load-changes", section, KeyName(key),
                        IsTextKey(key) ? "a save and a load change the text " + ShownWide(TextOf(loaded.entries[i], key)) +
                                             " into " + ShownWide(TextOf(again.entries[i], key))
                                       : "a save and a load change the number " +
                                             std::to_string(NumberOf(loaded.entries[i], key)) + " into " +
                                             std::to_string(NumberOf(again.entries[i], key)));
            }
        }
        return true;
    }

    bool Failed(std::string& error) {
        error = display_ + ": checking a save and a load: " + error;
        return false;
    }

    void CheckOrphanEntrySections() {
        for (const std::string& section : sections_) {
            const std::string lower = LowerAscii(section);
            format::SectionPlace entry;
            if (format::ParseSectionName(section, format::kEntryTypeName, entry) != format::SectionMatch::Match ||
                entry.index < 0 || !IsFirst(section, orphanSeen_)) {
                continue;
            }
            const std::string owner = entry.prefix;
            std::string prefix;
            LONG index;
            if (!CollectionPlaceOf(owner, prefix, index)) continue;
            const std::string ownerLower = LowerAscii(owner);
            if (resolvedCollections_.count(ownerLower) || sameAsTargets_.count(lower)) continue;
            auto redirect = redirectedCollections_.find(ownerLower);
            if (redirect != redirectedCollections_.end()) {
                Warning("entry-beneath-redirect", section, "",
                        "never loaded: its collection section " + Shown(Spelled(owner)) +
                            " redirects with SameAs, so the entries come from beneath " + Shown(redirect->second));
            } else {
                Warning("entry-orphan", section, "", "never loaded: there is no collection section " + Shown(owner) + " above it");
            }
        }
    }

    CollectionSource& source_;
    const std::string display_;
    const std::string file_;
    const std::string& bytes_;
    CatalogueText ini_;
    CatalogueText stringsText_;
    const CatalogueText* strings_ = &ini_;
    const LintOptions options_;
    std::vector<Finding>& findings_;

    std::vector<std::string> sections_;
    std::map<std::string, std::string> actual_;  // lower-case name -> first spelling
    std::set<std::string> firstSeen_;
    std::set<std::string> sameAsTargets_;
    std::set<std::string> resolvedCollections_;
    std::map<std::string, std::string> redirectedCollections_;
    std::set<std::string> orphanSeen_;
    std::set<std::string> checkedEntrySections_;
    std::string stringsFile_;
    std::string stringsDisplay_;
    std::vector<std::string> texts_;
    std::set<std::string> reported_;
    std::set<std::string> reportedKeys_;
};

}  // namespace

std::string FormatFinding(const Finding& finding) {
    std::string where;
    if (!finding.section.empty() || !finding.key.empty()) {
        where = "[" + finding.section + "]" + (finding.key.empty() ? std::string() : " " + finding.key) + ": ";
    }
    return finding.file + ":" + std::to_string(finding.line) + ": " +
           (finding.severity == Severity::Error ? "error" : "warning") + ": " + where + finding.message;
}

nlohmann::ordered_json FindingToJson(const Finding& finding) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["file"] = finding.file;
    out["line"] = finding.line;
    out["section"] = finding.section;
    out["key"] = finding.key;
    out["severity"] = finding.severity == Severity::Error ? "error" : "warning";
    out["code"] = finding.code;
    out["text"] = finding.message;
    return out;
}

bool LintCatalogue(CollectionSource& source, const std::string& displayName, const std::string& narrowFile,
                   const std::string& bytes, const LintOptions& options, std::vector<Finding>& findings,
                   std::string& error) {
    std::vector<Finding> found;
    Lint lint(source, displayName, narrowFile, bytes, options, found);
    if (!lint.Run(error)) return false;
    // File order: the catalogue's findings by line, then the strings file's.
    std::stable_sort(found.begin(), found.end(), [&](const Finding& a, const Finding& b) {
        const bool aHere = a.file == displayName, bHere = b.file == displayName;
        if (aHere != bHere) return aHere;
        return a.line < b.line;
    });
    findings.insert(findings.end(), found.begin(), found.end());
    return true;
}

}  // namespace catalogue
