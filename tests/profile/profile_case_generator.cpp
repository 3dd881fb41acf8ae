#include "tests/profile/profile_case_generator.h"

#include <cstdio>

#include "platform/windows_api.h"

namespace profile_test {

namespace {

const std::vector<std::string> kBlanks = {" ", "  ", "\t", " \t ", "\x0B", "\x0C", "\x1A"};
const std::vector<std::string> kLineEnds = {"\r\n", "\r\n", "\r\n", "\n", "\n", "\r", "\r\r\n", "\n\n"};
const std::vector<std::string> kSectionNames = {
    "s",  "sec", "Section", "RunStrings", "RunStrings.RunString:0", "RunStrings.RunString:12", "a b",
    "x]y", "[q", "",   "n\xE9",   "GR\xD6\xDF" "E", "gr\xF6\xDF" "e", "\x80\xA4", "#h", "=eq", "'q'"};
const std::vector<std::string> kKeyNames = {
    "k",  "key", "Key2", "ID",    "Name", "Count", "SameAs", "Exe", "Params", "a b", "n\xE9",  "GR\xD6\xDF" "E",
    "#h", "[x",  "]",    "\"q\"", "'",    "",      "x[y]",   "Display Title", "\x81\x8D\x8F\x90\x9D"};
const std::vector<std::string> kWords = {
    "v", "value", "two words", "a;b", " ; gag", "x=y", "=", "\xE9t\xE9", "\x80\x9F\xFF", "#", "[x]", "]", "C:\\path\\file.exe",
    "-1", "42", "4294967297", "-4294967297", "12abc", "+5", "0x1f", "007", "- 3", " 5", "abc", "0", "1e3"};

std::string Maybe(CaseRandom& random, uint32_t percent, const std::string& text) {
    return random.Chance(percent) ? text : std::string();
}

std::string Blank(CaseRandom& random, uint32_t percent) { return Maybe(random, percent, random.Pick(kBlanks)); }

std::string ChangeCase(CaseRandom& random, std::string name) {
    for (char& c : name) {
        if (random.Chance(30)) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

std::string RandomValue(CaseRandom& random) {
    switch (random.Below(12)) {
        case 0: return "\"" + random.Pick(kWords) + "\"";
        case 1: return "'" + random.Pick(kWords) + "'";
        case 2: return "\"" + random.Pick(kWords) + "'";
        case 3: return "\"" + random.Pick(kWords);
        case 4: return "\"\"";
        case 5: return std::string(1 + random.Below(3000), static_cast<char>('a' + random.Below(26)));
        case 6: return "";
        case 7: return random.Pick(kWords) + random.Pick(kBlanks) + random.Pick(kWords);
        case 8: return "\"" + random.Pick(kBlanks) + random.Pick(kWords) + random.Pick(kBlanks) + "\"";
        default: return random.Pick(kWords);
    }
}

std::string Line(CaseRandom& random, GeneratedFile& file, bool& isHeader) {
    isHeader = false;
    const uint32_t kind = random.Below(100);
    if (kind < 18) {
        isHeader = true;
        // Now and then a duplicate of an earlier section.
        const std::string name = !file.sections.empty() && random.Chance(20)
                                     ? ChangeCase(random, random.Pick(file.sections))
                                     : random.Pick(kSectionNames);
        file.sections.push_back(name);
        std::string line = Blank(random, 10) + "[" + Blank(random, 15) + name + Blank(random, 15) + "]";
        if (random.Chance(10)) line += random.Chance(50) ? " junk" : " ; remark";
        return line;
    }
    if (kind < 70) {
        const std::string name = random.Pick(kKeyNames);
        file.keys.push_back(name);
        return Blank(random, 20) + name + Blank(random, 20) + "=" + Blank(random, 20) + RandomValue(random) +
               Blank(random, 20);
    }
    if (kind < 78) {
        const std::string name = random.Pick(kKeyNames);
        file.keys.push_back(";" + name);
        return Blank(random, 30) + ";" + name + "=" + RandomValue(random);
    }
    if (kind < 84) {
        const std::string name = random.Pick(kKeyNames);
        file.keys.push_back(name);
        return Blank(random, 20) + name + Blank(random, 20);  // no '='
    }
    if (kind < 87) return "[" + random.Pick(kSectionNames) + Maybe(random, 50, "=" + RandomValue(random));
    if (kind < 90) return "=" + RandomValue(random);
    if (kind < 93) return "#" + random.Pick(kKeyNames) + "=" + RandomValue(random);
    return Blank(random, 50);
}

}  // namespace

uint32_t CaseRandom::Next() {
    // xorshift64*: small, fast and the same everywhere.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

GeneratedFile GenerateFile(CaseRandom& random) {
    GeneratedFile file;
    file.utf16 = random.Chance(12);
    const uint32_t lines = 1 + random.Below(40);
    bool sawHeader = false;
    for (uint32_t i = 0; i < lines; ++i) {
        bool isHeader = false;
        const std::string line = Line(random, file, isHeader);
        if (isHeader) sawHeader = true;
        bool blank = true;
        for (char c : line)
            if (c != ' ' && c != '\t' && c != '\x0B' && c != '\x0C' && c != '\x1A') blank = false;
        if (!sawHeader && !blank) file.preambleHasContent = true;
        file.narrow += line;
        if (i + 1 < lines || random.Chance(80)) file.narrow += random.Pick(kLineEnds);
    }
    return file;
}

std::string FileBytes(const GeneratedFile& file) {
    if (!file.utf16) return file.narrow;
    // Windows-1252 0x80-0x9F; the five bytes it leaves open stand for
    // themselves, as the system converts them.
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string bytes("\xFF\xFE");
    for (const char c : file.narrow) {
        const auto b = static_cast<unsigned char>(c);
        const char16_t u = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

Question GenerateQuestion(CaseRandom& random, const GeneratedFile& file) {
    static const std::vector<uint32_t> kSizes = {0, 1, 2, 3, 4, 5, 8, 16, 30, 64, 4096, 70000};
    static const std::vector<std::string> kDefaults = {"", "dflt", "\"q\"", "d  ", "  d", "'x", "42", "-7"};
    Question q;
    if (!random.Chance(6)) {
        std::string name = !file.sections.empty() && random.Chance(80) ? random.Pick(file.sections)
                                                                       : random.Pick(kSectionNames);
        q.section = Blank(random, 10) + ChangeCase(random, name) + Blank(random, 10);
    }
    if (!random.Chance(8)) {
        std::string name = !file.keys.empty() && random.Chance(80) ? random.Pick(file.keys) : random.Pick(kKeyNames);
        q.key = Blank(random, 10) + ChangeCase(random, name) + Blank(random, 10);
    }
    if (!random.Chance(10)) q.def = random.Pick(kDefaults);
    q.size = random.Chance(70) ? 4096 : random.Pick(kSizes);
    q.asInt = random.Chance(25);
    q.intDefault = static_cast<int32_t>(random.Below(21)) - 10;
    return q;
}

std::vector<WriteStep> GenerateWrites(CaseRandom& random) {
    static const std::vector<std::string> kSections = {"App", "app", "APP", "Run.Strings:1", "run.strings:1", "  S",
                                                       "S",   "x y", "\xC4", "\xE4"};
    static const std::vector<std::string> kKeys = {"k", "K", "key", " key", "Name", "n\xE9", "", "a b"};
    static const std::vector<std::string> kValues = {"v",   "",    "  lead",   "\"quoted\"", "'s'",       "a;b",
                                                     "x=y", "\x80\xFF", "-12", "two  words", std::string(2000, 'L')};
    // F32: Wine rewrites the whole file from its parsed tree at every write
    // (re-reading a file written less than 2 s ago), so trailing blanks one
    // write puts into a name or value are gone after the next; Windows
    // changes only the line a write concerns. They come in the last write.
    static const std::vector<std::string> kTrailing = {"New  ", "Key ", "trail  "};
    std::vector<WriteStep> steps;
    const uint32_t count = 1 + random.Below(30);
    for (uint32_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const auto pick = [&](const std::vector<std::string>& pool) {
            return last && random.Chance(30) ? random.Pick(kTrailing) : random.Pick(pool);
        };
        WriteStep step;
        step.section = pick(kSections);
        // A delete on a missing file differs (Windows creates it empty,
        // Wine does not), so the first step always writes a value.
        const uint32_t kind = i == 0 ? 99 : random.Below(100);
        if (kind >= 8) step.key = pick(kKeys);
        if (kind >= 20) step.value = pick(kValues);
        steps.push_back(step);
    }
    return steps;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

}  // namespace profile_test
