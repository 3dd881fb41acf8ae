#include "tools/catalogue/collection_splice.h"

#include <algorithm>

#include "tools/catalogue/ini_lines.h"
#include "tools/catalogue/catalogue_text.h"
#include "tools/catalogue/text_codec.h"

namespace catalogue {
namespace {

// The number must look as std::to_string writes it, with ten digits at most. For the collection
// "RunStrings", "runstrings.runstring:12" matches, while "RunStrings.RunString:012" and a name
// that ends at the colon do not.
bool IsEntrySectionOf(const std::string& section, const std::string& collection) {
    const std::string prefix = LowerAscii(collection) + ".runstring:";
    const std::string lower = LowerAscii(section);
    if (lower.size() <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string digits = lower.substr(prefix.size());
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsBody(IniLineKind kind) { return kind == IniLineKind::Key || kind == IniLineKind::Other; }

struct Range {
    size_t first;  // line index
    size_t last;   // one past
};

}  // namespace

SpliceResult SpliceCollection(const std::string& text, const std::string& saved, const std::string& collectionSection) {
    const IniLines ini(text);
    const std::vector<IniLine>& lines = ini.lines();
    const size_t n = lines.size();
    auto lineText = [&](size_t i) { return text.substr(lines[i].begin, lines[i].end - lines[i].begin); };

    std::vector<size_t> headers;
    // One header with a blank line above it, or above its comments, is enough to part the new
    // sections by blank lines too.
    bool blankBeforeHeaders = false;
    for (size_t i = 0; i < n; ++i) {
        if (lines[i].kind != IniLineKind::Header) continue;
        headers.push_back(i);
        size_t above = i;
        while (above > 0 && lines[above - 1].kind == IniLineKind::Comment) --above;
        if (above > 0 && lines[above - 1].kind == IniLineKind::Blank) blankBeforeHeaders = true;
    }
    // A blank line ends the run of comments, so a comment parted from the header by one does not
    // count as the header's own.
    auto leadOf = [&](size_t header) {
        size_t lead = header;
        while (lead > 0 && lines[lead - 1].kind == IniLineKind::Comment) --lead;
        return lead;
    };

    // The new sections, one line each, with blank lines between sections
    // where the file has them.
    std::vector<std::string> block;
    {
        const IniLines savedLines(saved);
        for (const IniLine& line : savedLines.lines()) {
            // Blank lines of `saved` are dropped and set anew, so the spacing follows the
            // catalogue file and not the writer of `saved`.
            if (line.kind == IniLineKind::Blank) continue;
            if (line.kind == IniLineKind::Header && !block.empty() && blankBeforeHeaders) block.emplace_back();
            block.push_back(saved.substr(line.begin, line.end - line.begin));
        }
    }

    bool insertAt = false;
    Range replaced{0, 0};
    std::vector<Range> removed;
    for (size_t k = 0; k < headers.size(); ++k) {
        const size_t h = headers[k];
        const std::string& name = lines[h].name;
        if (!SameName(name, collectionSection) && !IsEntrySectionOf(name, collectionSection)) continue;
        const size_t nextHeader = k + 1 < headers.size() ? headers[k + 1] : n;
        // Without any key the header itself ends the body, so the trimming of blank lines below
        // cannot go past it.
        size_t bodyEnd = h;
        for (size_t i = h + 1; i < nextHeader; ++i) {
            if (IsBody(lines[i].kind)) bodyEnd = i;
        }
        // Comments right above the next header belong to that section. If it is cut as well, its
        // own range starts exactly here, so two ranges never overlap.
        const size_t gapEnd = nextHeader < n ? leadOf(nextHeader) : n;
        if (!insertAt) {
            // The comments after its last key go too; the blank lines that
            // end the gap stay, to part the new sections from what follows.
            size_t last = gapEnd;
            while (last > bodyEnd + 1 && lines[last - 1].kind == IniLineKind::Blank) --last;
            insertAt = true;
            // Starts at the header and not at leadOf(h), which keeps the comments above it. With
            // header 0, key 1, blank 2, comment 3 and next header 4, gapEnd is 3, the blank is
            // given back, and the range is 0 up to but not including 2.
            replaced = Range{h, last};
        } else {
            // Nothing takes the place of a later old section, so its closing blank lines go too;
            // kept, they would pile up where it stood.
            removed.push_back(Range{leadOf(h), gapEnd});
        }
    }

    SpliceResult result;
    const std::string& end = ini.lineEnd();
    auto joined = [&](const std::vector<std::string>& parts, bool finalEnd) {
        std::string out;
        for (size_t i = 0; i < parts.size(); ++i) {
            out += parts[i];
            if (i + 1 < parts.size() || finalEnd) out += end;
        }
        return out;
    };
    auto linesOf = [&](Range range) {
        std::vector<std::string> out;
        for (size_t i = range.first; i < range.last; ++i) out.push_back(lineText(i));
        return out;
    };

    if (!insertAt) {
        SpliceHunk hunk;
        hunk.oldLine = n + 1;
        result.text = text;
        // `next` equals `end` when the last line has no line end; without this the first new
        // header would run on in that line.
        if (n > 0 && lines[n - 1].next == lines[n - 1].end) result.text += end;
        if (n > 0 && blankBeforeHeaders && lines[n - 1].kind != IniLineKind::Blank && !block.empty()) {
            result.text += end;
            hunk.added.emplace_back();
        }
        result.text += joined(block, true);
        hunk.added.insert(hunk.added.end(), block.begin(), block.end());
        if (!hunk.added.empty()) result.hunks.push_back(std::move(hunk));
        return result;
    }

    // Copy what stays, the block in the place of the first old section.
    std::vector<std::pair<Range, bool>> cuts;  // range, whether the block goes there
    cuts.emplace_back(replaced, true);
    for (const Range& range : removed) cuts.emplace_back(range, false);
    // The copying below only moves forward through the text, so the cuts must come in file order.
    std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
    size_t copiedTo = 0;  // byte offset
    for (const auto& [range, isBlock] : cuts) {
        if (range.first >= range.last) continue;
        const size_t from = lines[range.first].begin;
        const size_t to = lines[range.last - 1].next;
        result.text.append(text, copiedTo, from - copiedTo);
        SpliceHunk hunk;
        hunk.oldLine = range.first + 1;
        hunk.removed = linesOf(range);
        if (isBlock) {
            // A last line without a line end stays without one.
            const bool finalEnd = lines[range.last - 1].next > lines[range.last - 1].end;
            result.text += joined(block, finalEnd);
            hunk.added = block;
        }
        result.hunks.push_back(std::move(hunk));
        copiedTo = to;
    }
    result.text.append(text, copiedTo, std::string::npos);
    // A hunk that gives back exactly what it took is no change.
    result.hunks.erase(std::remove_if(result.hunks.begin(), result.hunks.end(),
                                      [](const SpliceHunk& h) { return h.removed == h.added; }),
                       result.hunks.end());
    return result;
}

namespace {

// Starts after the byte order mark and takes the low byte first. The casts to unsigned char stop
// bytes from 0x80 up from spilling into the high half: E9 00 gives 0x00E9. An odd length leaves a
// byte over and returns false.
bool DecodeUtf16(const std::string& bytes, std::string& utf8) {
    WideString wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        wide.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    utf8 = WideToUtf8(wide);
    return bytes.size() % 2 == 0;
}

std::string EncodeUtf16(const std::string& utf8) {
    WideString wide;
    Utf8ToWide(utf8, wide);
    std::string bytes = "\xFF\xFE";
    for (OLECHAR c : wide) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

}  // namespace

bool SpliceCatalogueFile(const std::string& fileBytes, const std::string& saved, const std::string& collectionSection,
                         SpliceResult& result, std::string& error) {
    if (fileBytes.size() < 2 || fileBytes[0] != '\xFF' || fileBytes[1] != '\xFE') {
        result = SpliceCollection(fileBytes, saved, collectionSection);
        return true;
    }
    std::string utf8;
    // Encoding back and comparing shows, before anything is changed, that the way through UTF-8
    // loses nothing. On failure `result` is not touched.
    if (!DecodeUtf16(fileBytes, utf8) || EncodeUtf16(utf8) != fileBytes) {
        error = "the file begins as UTF-16 text but does not decode as UTF-16; it is left as it is";
        return false;
    }
    result = SpliceCollection(utf8, NarrowToUtf8(saved), NarrowToUtf8(collectionSection));
    // Only the text returns to UTF-16. The hunks stay in UTF-8, so FormatDiff needs narrowText
    // false for them.
    result.text = EncodeUtf16(result.text);
    return true;
}

std::string FormatDiff(const std::string& name, const std::vector<SpliceHunk>& hunks, bool narrowText) {
    auto shown = [&](const std::string& line) { return narrowText ? NarrowToUtf8(line) : line; };
    std::string out = "--- " + name + "\n+++ " + name + "\n";
    long delta = 0;
    for (const SpliceHunk& hunk : hunks) {
        // In a unified diff, a side without lines names the line before the change. Appending 3
        // lines to a file of 10 has oldLine 11 and gives "@@ -10,0 +11,3 @@".
        const long oldStart = hunk.removed.empty() ? static_cast<long>(hunk.oldLine) - 1 : static_cast<long>(hunk.oldLine);
        const long newStart = (hunk.added.empty() ? static_cast<long>(hunk.oldLine) - 1 : static_cast<long>(hunk.oldLine)) + delta;
        out += "@@ -" + std::to_string(oldStart) + "," + std::to_string(hunk.removed.size()) + " +" +
               std::to_string(newStart) + "," + std::to_string(hunk.added.size()) + " @@\n";
        for (const std::string& line : hunk.removed) out += "-" + shown(line) + "\n";
        for (const std::string& line : hunk.added) out += "+" + shown(line) + "\n";
        delta += static_cast<long>(hunk.added.size()) - static_cast<long>(hunk.removed.size());
    }
    return out;
}

}  // namespace catalogue
