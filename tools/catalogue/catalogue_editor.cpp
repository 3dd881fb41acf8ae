#include "tools/catalogue/catalogue_editor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "runstrings/text_values.h"
#include "support/catalogue_format.h"

namespace catalogue {
namespace {

const char* const kSameAs = comobjs::catalogue_format::kSameAsKey;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The span of the number a number key's value begins with: sign, then
// 0x and hexadecimal digits or decimal digits.
size_t NumberLength(std::string_view raw, bool& hex, bool& upperX, bool& lowerDigits) {
    size_t i = 0;
    if (i < raw.size() && (raw[i] == '-' || raw[i] == '+')) ++i;
    hex = i + 1 < raw.size() && raw[i] == '0' && (raw[i + 1] == 'x' || raw[i + 1] == 'X');
    upperX = hex && raw[i + 1] == 'X';
    lowerDigits = false;
    if (hex) {
        i += 2;
        while (i < raw.size() && IsHexDigit(raw[i])) {
            if (raw[i] >= 'a' && raw[i] <= 'f') lowerDigits = true;
            ++i;
        }
        return i;
    }
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
    return i;
}

std::string HexForm(long value, bool upperX, bool lowerDigits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, lowerDigits ? "%x" : "%X",
                  static_cast<unsigned>(static_cast<uint32_t>(static_cast<int32_t>(value))));
    return std::string(upperX ? "0X" : "0x") + buffer;
}

}  // namespace

std::string EntrySectionName(const std::string& collection, size_t index) {
    return comobjs::catalogue_format::SectionName(collection, comobjs::catalogue_format::kEntryTypeName, static_cast<LONG>(index));
}

std::string SameAsOf(const CatalogueText& text, size_t section) {
    std::string_view value;
    if (section == 0 || !text.Value(section, kSameAs, value)) return std::string();
    return TrimProfileBlanks(value);
}

CollectionLayout LayoutOf(const CatalogueText& text, const std::string& sectionName, size_t loadedEntries) {
    CollectionLayout layout;
    layout.sectionName = sectionName;
    layout.section = text.FindSection(sectionName);
    layout.sameAs = SameAsOf(text, layout.section);
    layout.valuesName = layout.sameAs.empty() ? sectionName : layout.sameAs;
    layout.values = layout.sameAs.empty() ? layout.section : text.FindSection(layout.sameAs);
    for (size_t i = 0; i < loadedEntries; ++i) {
        EntryLayout entry;
        entry.section = text.FindSection(EntrySectionName(layout.valuesName, i));
        entry.sameAs = SameAsOf(text, entry.section);
        entry.values = entry.sameAs.empty() ? entry.section : text.FindSection(entry.sameAs);
        layout.entries.push_back(std::move(entry));
    }
    return layout;
}

CatalogueEditor::CatalogueEditor(const CatalogueText& text, CollectionLayout layout)
    : text_(text), layout_(std::move(layout)), changes_(text), newLineEnd_(text.NewLineEnd()) {
    loaded_ = count_ = layout_.entries.size();
    const auto& sections = text_.Sections();
    blankBeforeHeaders_ = sections.size() < 3;
    for (size_t s = 2; s < sections.size() && !blankBeforeHeaders_; ++s) {
        const size_t lead = text_.LeadOf(s);
        if (lead > 0 && text_.Kind(lead - 1) == LineKind::Blank) blankBeforeHeaders_ = true;
    }
}

bool CatalogueEditor::SetRaw(size_t section, const char* key, bool number, const std::string& stored,
                             std::string& error) {
    if (section == 0) {
        error = "the section to change does not exist";
        return false;
    }
    const size_t line = text_.KeyLine(section, key);
    if (line == kNoLine) {
        changes_.Insert(text_.LastBodyLine(section) + 1, {Line(std::string(key) + "=" + Doc(stored))});
        return true;
    }
    const std::string_view whole = text_.Text(line);
    const std::string_view raw = text_.RawValue(line);
    const size_t start = raw.empty() ? whole.size() : static_cast<size_t>(raw.data() - whole.data());
    size_t length = raw.size();
    std::string value = Doc(stored);
    if (number) {
        bool hex = false, upperX = false, lowerDigits = false;
        length = NumberLength(raw, hex, upperX, lowerDigits);
        // The number keeps the form it is written in.
        if (hex && !stored.empty()) value = HexForm(std::stol(stored), upperX, lowerDigits);
    } else if (!(raw.size() >= 2 && (raw[0] == '"' || raw[0] == '\'') && raw.back() == raw[0])) {
        // A remark after the text stays, with the blanks before it.
        const std::string narrow = text_.ToNarrow(raw);
        length = text_.FromNarrow(comobjs::StripRemarkAndBlanks(narrow.c_str())).size();
    }
    changes_.ReplaceLine(line, std::string(whole.substr(0, start)) + value +
                                   std::string(whole.substr(start + length)) + std::string(text_.End(line)));
    return true;
}

bool CatalogueEditor::SetStored(size_t section, EntryKey key, const std::string& stored, std::string& error) {
    return SetRaw(section, KeyName(key), !IsTextKey(key), stored, error);
}

bool CatalogueEditor::SetWritten(size_t section, EntryKey key, const std::string& raw, std::string& error) {
    if (section == 0) {
        error = "the section to change does not exist";
        return false;
    }
    const size_t line = text_.KeyLine(section, KeyName(key));
    if (line == kNoLine) {
        changes_.Insert(text_.LastBodyLine(section) + 1, {Line(std::string(KeyName(key)) + "=" + Doc(raw))});
        return true;
    }
    const std::string_view whole = text_.Text(line);
    const std::string_view old = text_.RawValue(line);
    const size_t start = old.empty() ? whole.size() : static_cast<size_t>(old.data() - whole.data());
    changes_.ReplaceLine(line, std::string(whole.substr(0, start)) + Doc(raw) +
                                   std::string(whole.substr(start + old.size())) + std::string(text_.End(line)));
    return true;
}

bool CatalogueEditor::SetCollectionName(const std::string& stored, std::string& error) {
    if (layout_.values == 0) {
        error = layout_.section == 0 ? "the collection section " + layout_.sectionName + " does not exist"
                                     : "the collection reads section " + layout_.sameAs +
                                           " through SameAs, which does not exist";
        return false;
    }
    return SetRaw(layout_.values, comobjs::catalogue_format::kNameKey, false, stored, error);
}

std::string CatalogueEditor::HeaderWithName(size_t header, const std::string& name) const {
    const std::string_view whole = text_.Text(header);
    const std::string_view old = text_.Name(header);
    const size_t at = static_cast<size_t>(old.data() - whole.data());
    return std::string(whole.substr(0, at)) + name + std::string(whole.substr(at + old.size())) +
           std::string(text_.End(header));
}

std::string CatalogueEditor::HeaderOfEntry(size_t header, size_t index) const {
    const std::string name(text_.Name(header));
    return HeaderWithName(header, name.substr(0, name.rfind(':') + 1) + std::to_string(index));
}

void CatalogueEditor::BlockOf(size_t section, size_t& first, size_t& last) const {
    first = text_.LeadOf(section);
    last = text_.LastBodyLine(section) + 1;
    while (last < text_.LineCount() && text_.Kind(last) == LineKind::Blank) ++last;
    // The last section of the file takes the blank lines before it along.
    if (last == text_.LineCount()) {
        while (first > 0 && text_.Kind(first - 1) == LineKind::Blank) --first;
    }
}

std::vector<std::string> CatalogueEditor::EntryLines(size_t index, const std::vector<std::string>& stored) const {
    std::vector<std::string> lines;
    if (blankBeforeHeaders_) lines.push_back(newLineEnd_);
    lines.push_back(Line("[" + EntrySectionName(layout_.valuesName, index) + "]"));
    size_t k = 0;
    for (EntryKey key : kEntryKeys) lines.push_back(Line(std::string(KeyName(key)) + "=" + Doc(stored[k++])));
    return lines;
}

size_t CatalogueEditor::AddedEntriesAt() {
    if (addAt_ != kNoLine) return addAt_;
    size_t anchor = layout_.values;
    for (const EntryLayout& entry : layout_.entries) {
        if (entry.section != 0 && text_.Sections()[entry.section].header > text_.Sections()[anchor].header) {
            anchor = entry.section;
        }
    }
    addAt_ = text_.LastBodyLine(anchor) + 1;
    return addAt_;
}

bool CatalogueEditor::AddEntry(const std::vector<std::string>& stored, std::string& error) {
    if (layout_.values == 0) {
        error = "the collection has no section to add entries beneath";
        return false;
    }
    if (structural_) {
        error = "an entry is added in an edit of its own";
        return false;
    }
    const std::string name = EntrySectionName(layout_.valuesName, count_);
    if (text_.FindSection(name) != 0) {
        error = "section [" + text_.ToNarrow(name) +
                "] exists already, beyond Count (left by an earlier save); remove it from the file first";
        return false;
    }
    changes_.Insert(AddedEntriesAt(), EntryLines(count_, stored));
    ++count_;
    return true;
}

void CatalogueEditor::RenumberHeaders(size_t from, size_t to, long shift) {
    for (size_t k = from; k < to; ++k) {
        const size_t section = layout_.entries[k].section;
        if (section == 0) continue;
        changes_.ReplaceLine(text_.Sections()[section].header,
                             HeaderOfEntry(text_.Sections()[section].header, static_cast<size_t>(static_cast<long>(k) + shift)));
    }
}

bool CatalogueEditor::RemoveEntry(size_t index, std::string& error) {
    if (index >= count_ || count_ != loaded_ || structural_) {
        error = index >= count_ ? "there is no entry " + std::to_string(index) +
                                      " (the collection has " + std::to_string(count_) + ")"
                                : "an entry is removed in an edit of its own";
        return false;
    }
    structural_ = true;
    if (const size_t section = layout_.entries[index].section) {
        size_t first = 0, last = 0;
        BlockOf(section, first, last);
        changes_.Replace(first, last, {});
    }
    RenumberHeaders(index + 1, count_, -1);
    --count_;
    return true;
}

bool CatalogueEditor::RemoveLastEntries(size_t keep, std::string& error) {
    if (keep >= count_) return true;
    if (structural_ || count_ != loaded_) {
        error = "entries are removed in an edit of their own";
        return false;
    }
    structural_ = true;
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t k = keep; k < count_; ++k) {
        if (const size_t section = layout_.entries[k].section) {
            size_t first = 0, last = 0;
            BlockOf(section, first, last);
            ranges.emplace_back(first, last);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 0; i < ranges.size();) {
        size_t first = ranges[i].first, last = ranges[i].second;
        size_t j = i + 1;
        for (; j < ranges.size() && ranges[j].first <= last; ++j) last = std::max(last, ranges[j].second);
        changes_.Replace(first, last, {});
        i = j;
    }
    count_ = keep;
    return true;
}

bool CatalogueEditor::MoveEntry(size_t from, size_t to, std::string& error) {
    if (from >= count_ || to >= count_ || structural_ || count_ != loaded_) {
        error = from >= count_ || to >= count_ ? "there is no entry " + std::to_string(std::max(from, to)) +
                                                     " (the collection has " + std::to_string(count_) + ")"
                                               : "an entry is moved in an edit of its own";
        return false;
    }
    if (from == to) return true;
    const size_t source = layout_.entries[from].section, target = layout_.entries[to].section;
    if (source == 0 || target == 0) {
        error = "entry " + std::to_string(source == 0 ? from : to) +
                " has no section in the file (it loads empty); add its section first";
        return false;
    }
    structural_ = true;
    const auto unit = [&](size_t section, size_t& first, size_t& core, size_t& last) {
        first = text_.LeadOf(section);
        core = text_.LastBodyLine(section) + 1;
        last = core;
        while (last < text_.LineCount() && text_.Kind(last) == LineKind::Blank) ++last;
    };
    size_t first = 0, core = 0, last = 0;
    unit(source, first, core, last);
    std::vector<std::string> body, blanks;
    for (size_t i = first; i < core; ++i) {
        std::string line = text_.Whole(i);
        if (text_.End(i).empty()) line += newLineEnd_;
        body.push_back(i == text_.Sections()[source].header ? HeaderOfEntry(i, to) : line);
    }
    for (size_t i = core; i < last; ++i) blanks.push_back(text_.Whole(i));
    // The last section of the file takes the blank lines before it along.
    size_t cut = first;
    if (last == text_.LineCount() && blanks.empty()) {
        while (cut > 0 && text_.Kind(cut - 1) == LineKind::Blank) --cut;
    }
    changes_.Replace(cut, last, {});
    std::vector<std::string> moved;
    size_t at = 0;
    if (to < from) {
        at = text_.LeadOf(target);
        if (blanks.empty() && blankBeforeHeaders_) blanks.push_back(newLineEnd_);
        moved = body;
        moved.insert(moved.end(), blanks.begin(), blanks.end());
        RenumberHeaders(to, from, +1);
    } else {
        size_t targetFirst = 0, targetCore = 0;
        unit(target, targetFirst, targetCore, at);
        if (at == targetCore) {
            // Nothing parts the target from what follows: the blank lines go first.
            if (blanks.empty() && blankBeforeHeaders_) blanks.push_back(newLineEnd_);
            moved = blanks;
            moved.insert(moved.end(), body.begin(), body.end());
        } else {
            moved = body;
            moved.insert(moved.end(), blanks.begin(), blanks.end());
        }
        RenumberHeaders(from + 1, to + 1, -1);
    }
    changes_.Insert(at, moved);
    return true;
}

bool CatalogueEditor::Rename(const std::string& newName, std::string& error) {
    if (layout_.section == 0) {
        error = "the collection section " + text_.ToNarrow(layout_.sectionName) + " does not exist";
        return false;
    }
    if (text_.FindSection(newName) != 0) {
        error = "section [" + text_.ToNarrow(newName) + "] exists already";
        return false;
    }
    // Old folded name -> new name, for the SameAs values that follow.
    std::vector<std::pair<std::string, std::string>> renamed;
    for (const size_t s : text_.SectionsNamed(layout_.sectionName)) {
        changes_.ReplaceLine(text_.Sections()[s].header, HeaderWithName(text_.Sections()[s].header, newName));
    }
    renamed.emplace_back(LowerAscii(layout_.sectionName), newName);
    if (layout_.sameAs.empty()) {
        const std::string prefix = LowerAscii(layout_.sectionName + comobjs::catalogue_format::kPrefixSeparator +
                                              comobjs::catalogue_format::kEntryTypeName + comobjs::catalogue_format::kIndexSeparator);
        const auto& sections = text_.Sections();
        for (size_t s = 1; s < sections.size(); ++s) {
            const std::string folded = LowerAscii(sections[s].name);
            if (folded.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string name = newName + std::string(sections[s].name.substr(layout_.sectionName.size()));
            if (text_.FindSection(name) != 0) {
                error = "section [" + text_.ToNarrow(name) + "] exists already";
                return false;
            }
            changes_.ReplaceLine(sections[s].header, HeaderWithName(sections[s].header, name));
            renamed.emplace_back(folded, name);
        }
    }
    std::sort(renamed.begin(), renamed.end());
    const auto& sections = text_.Sections();
    for (size_t s = 1; s < sections.size(); ++s) {
        const size_t line = text_.KeyLine(s, kSameAs);
        if (line == kNoLine) continue;
        const std::string target = LowerAscii(SameAsOf(text_, s));
        auto it = std::lower_bound(renamed.begin(), renamed.end(), std::make_pair(target, std::string()));
        if (it == renamed.end() || it->first != target) continue;
        const std::string_view whole = text_.Text(line);
        const std::string_view raw = text_.RawValue(line);
        const size_t start = static_cast<size_t>(raw.data() - whole.data());
        changes_.ReplaceLine(line, std::string(whole.substr(0, start)) + it->second +
                                       std::string(whole.substr(start + raw.size())) + std::string(text_.End(line)));
    }
    return true;
}

bool CatalogueEditor::NewCollection(bool hasName, const std::string& storedName,
                                    const std::vector<std::vector<std::string>>& entries, std::string& error) {
    if (layout_.section != 0) {
        error = "the collection section [" + text_.ToNarrow(layout_.sectionName) + "] exists already";
        return false;
    }
    std::vector<std::string> lines;
    const size_t count = text_.LineCount();
    if (count > 0 && blankBeforeHeaders_ && text_.Kind(count - 1) != LineKind::Blank) lines.push_back(newLineEnd_);
    lines.push_back(Line("[" + layout_.sectionName + "]"));
    if (hasName) lines.push_back(Line(std::string(comobjs::catalogue_format::kNameKey) + "=" + Doc(storedName)));
    lines.push_back(Line(std::string(comobjs::catalogue_format::kCountKey) + "=" + std::to_string(entries.size())));
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::vector<std::string> entry = EntryLines(i, entries[i]);
        lines.insert(lines.end(), entry.begin(), entry.end());
    }
    changes_.Insert(count, lines);
    return true;
}

bool CatalogueEditor::Finish(std::string& error) {
    if (count_ != loaded_ && !SetRaw(layout_.values, comobjs::catalogue_format::kCountKey, true, std::to_string(count_), error)) return false;
    return changes_.Finish(error);
}

}  // namespace catalogue
