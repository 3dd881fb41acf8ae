#include "tools/catalogue/catalogue_text.h"

#include "platform/profile/profile_text.h"

namespace catalogue {

using profile::detail::LineEnd;

std::string LowerAscii(std::string_view text) { return profile::detail::FoldAscii(text); }

std::string TrimProfileBlanks(std::string_view text) { return std::string(profile::detail::TrimBlanks(text)); }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (profile::detail::FoldAscii(a[i]) != profile::detail::FoldAscii(b[i])) return false;
    }
    return true;
}

bool CatalogueText::Parse(std::string_view bytes, bool forEditing, std::string& error) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    if (forEditing && utf16 && bytes.size() % 2 != 0) {
        error = "the file is UTF-16 text with an odd number of bytes; it is left as it is";
        return false;
    }
    profile::detail::TextBytes buffer;
    buffer.append(bytes);
    document_ = profile::detail::Document::Parse(std::move(buffer));
    if (forEditing && utf16 && Encode(document_.Text()) != bytes) {
        error = "the file begins as UTF-16 text but does not decode as UTF-16; it is left as it is";
        return false;
    }
    if (!document_.ParsedLines(lines_, count_)) {
        error = "the profile document gave no lines";
        return false;
    }
    sections_.clear();
    byName_.clear();
    sections_.push_back(Section{std::string_view(), kNoLine, 0, 0});
    for (size_t i = 0; i < count_; ++i) {
        if (lines_[i].kind != LineKind::Header) continue;
        sections_.back().end = i;
        sections_.push_back(Section{Name(i), i, i + 1, i + 1});
        byName_[LowerAscii(sections_.back().name)].push_back(sections_.size() - 1);
    }
    sections_.back().end = count_;
    return true;
}

std::string_view CatalogueText::End(size_t line) const {
    switch (lines_[line].end) {
        case LineEnd::Lf: return "\n";
        case LineEnd::Cr: return "\r";
        case LineEnd::CrLf: return "\r\n";
        default: return "";
    }
}

std::string_view CatalogueText::RawValue(size_t line) const {
    if (lines_[line].kind != LineKind::Key) return {};
    return document_.KeyValueText(lines_[line]);
}

size_t CatalogueText::FindSection(std::string_view name) const {
    auto it = byName_.find(LowerAscii(profile::detail::TrimBlanks(name)));
    return it == byName_.end() ? 0 : it->second.front();
}

std::vector<size_t> CatalogueText::SectionsNamed(std::string_view name) const {
    auto it = byName_.find(LowerAscii(profile::detail::TrimBlanks(name)));
    return it == byName_.end() ? std::vector<size_t>() : it->second;
}

std::vector<size_t> CatalogueText::KeyLines(size_t section, std::string_view key) const {
    std::vector<size_t> found;
    if (section == 0 || section >= sections_.size()) return found;
    key = profile::detail::TrimBlanks(key);
    for (size_t i = sections_[section].first; i < sections_[section].end; ++i) {
        if (IsBody(i) && SameName(Name(i), key)) found.push_back(i);
    }
    return found;
}

size_t CatalogueText::KeyLine(size_t section, std::string_view key) const {
    if (section == 0 || section >= sections_.size()) return kNoLine;
    key = profile::detail::TrimBlanks(key);
    for (size_t i = sections_[section].first; i < sections_[section].end; ++i) {
        if (Kind(i) == LineKind::Key && SameName(Name(i), key)) return i;
    }
    return kNoLine;
}

bool CatalogueText::Value(size_t section, std::string_view key, std::string_view& value) const {
    const size_t line = KeyLine(section, key);
    if (line == kNoLine) return false;
    value = profile::detail::StripOuterQuotes(RawValue(line));
    return true;
}

size_t CatalogueText::LastBodyLine(size_t section) const {
    const Section& s = sections_[section];
    for (size_t i = s.end; i > s.first; --i) {
        if (IsBody(i - 1)) return i - 1;
    }
    return s.header;
}

size_t CatalogueText::LeadOf(size_t section) const {
    size_t lead = sections_[section].header;
    if (lead == kNoLine) return 0;
    while (lead > 0 && Kind(lead - 1) == LineKind::Comment) --lead;
    return lead;
}

std::vector<std::string> CatalogueText::NarrowSectionNames() const {
    std::vector<std::string> names;
    for (const std::string_view name : document_.SectionNames()) names.push_back(ToNarrow(name));
    return names;
}

std::vector<std::string> CatalogueText::NarrowKeyNames(const std::string& section) const {
    std::vector<std::string> names;
    for (const std::string_view name : document_.KeyNames(FromNarrow(section))) names.push_back(ToNarrow(name));
    return names;
}

bool CatalogueText::NarrowValue(const std::string& section, const std::string& key, std::string& value) const {
    const profile::detail::KeyMatch match = document_.FindKey(FromNarrow(section), FromNarrow(key));
    if (!match.hasValue) return false;
    value = ToNarrow(profile::detail::StripOuterQuotes(match.value));
    return true;
}

std::string CatalogueText::NarrowValueOr(const std::string& section, const std::string& key) const {
    std::string value;
    return NarrowValue(section, key, value) ? value : std::string();
}

std::vector<size_t> CatalogueText::NarrowSectionLines(const std::string& section) const {
    std::vector<size_t> numbers;
    for (const size_t s : SectionsNamed(FromNarrow(section))) numbers.push_back(sections_[s].header + 1);
    return numbers;
}

std::vector<size_t> CatalogueText::NarrowKeyLineNumbers(const std::string& section, const std::string& key) const {
    std::vector<size_t> numbers;
    for (const size_t line : KeyLines(FindSection(FromNarrow(section)), FromNarrow(key))) numbers.push_back(line + 1);
    return numbers;
}

size_t CatalogueText::NarrowLineOf(const std::string& section, const std::string& key) const {
    const size_t s = FindSection(FromNarrow(section));
    if (s == 0) return 0;
    if (!key.empty()) {
        const std::vector<size_t> keys = KeyLines(s, FromNarrow(key));
        if (!keys.empty()) return keys.front() + 1;
    }
    return sections_[s].header + 1;
}

std::string CatalogueText::Encode(std::string_view text) const {
    if (!Utf16()) return std::string(text);
    std::string bytes = "\xFF\xFE";
    profile::detail::AppendUtf8AsUtf16Le(bytes, text);
    return bytes;
}

}  // namespace catalogue
