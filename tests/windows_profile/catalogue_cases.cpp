/*
 * Generates pseudo-random catalogue texts, in INI form, together with the contents of the file a
 * save would meet. One generator is threaded through the helpers, so a case depends entirely on
 * its seed, number and strings name, and adding, dropping or reordering a draw changes what
 * follows it. Texts are built as single-byte strings, with flags in the case marking those meant
 * as UTF-16; FileBytes does that conversion separately.
 */
#include "tests/windows_profile/catalogue_cases.h"

#include <vector>

namespace windows_profile_test {
namespace {

// A linear congruential generator with its arithmetic written out, so the same seed gives the same
// sequence with any standard library. The unsigned 64-bit state wraps on overflow by design of the
// method.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the upper 31 bits, giving 0 to 2147483647, because the low bits of such a
        // generator repeat after short periods.
        return static_cast<uint32_t>(state_ >> 33);
    }
    // Yields 0 to n - 1. For n = 0 it returns 0 without advancing the state.
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    // The list must not be empty, as index 0 would then be read.
    const char* Pick(const std::vector<const char*>& items) { return items[Below(static_cast<uint32_t>(items.size()))]; }

private:
    uint64_t state_;
};

// Texts as a catalogue holds them: what each means after loading is the
// module's business; both paths must agree on it and on what a save writes.
const std::vector<const char*> kTexts = {
    "Scan document",
    "R\xe9sum\xe9 \x80 \xfc" "ber",
    "C:\\Program Files\\Brakt\\Scan\\scan.exe      ; the scanning front end",
    "/source:feeder \"/profile=Office;Colour\"",
    "Place the photo face down.\xa4\xa6" "Close the lid.",
    "crlf\xa4\xa6lf\xa6" "cr\xa4" "end",
    "\"C:\\Program Files\\q.exe\" /s",
    "\"quoted whole\"",
    "'single quoted'",
    "-x \"a;b\" \"c\"\"d;e\"",
    "a=b=c",
    "#not a remark",
    "tab\there",
    "   padded   ",
    "@1",
    "@2",
    "@3",
    "@0",
    "@x",
    "@ 2",
    "Copy \xa9 settings, profile \x93Office\x94",
    "",
    "trailing remark ;",
    "; only a remark",
};

// Mixes the limits of a signed 32-bit number with hexadecimal, padded, empty and partly or wholly
// non-numeric forms.
const std::vector<const char*> kNumbers = {"0", "7", "-3", "0x20", "0xFFFFFFFF", "12abc", "", "2147483647",
                                           "-2147483648", "  42  ", "abc"};

const std::vector<const char*> kKeys = {"Name", "ID", "ModuleID", "Exe", "Params", "DisplayTitle", "DisplayMessage",
                                        "VuvedID"};

// Compares as std::string, since == on two char pointers would compare addresses.
bool IsNumberKey(const char* key) {
    const std::string k = key;
    return k == "ID" || k == "ModuleID" || k == "VuvedID";
}

std::string Section(const std::string& name) { return "[" + name + "]\r\n"; }

// Numeric keys mostly get i * 10 plus 0 to 8, so entry 2 draws from 20 to 28 and the regular
// values of different entries never overlap. The remaining 30 percent come from the awkward
// numbers.
std::string Entry(Random& r, int i) {
    std::string text;
    for (const char* key : kKeys) {
        if (r.Chance(10)) continue;  // a missing key
        text += key;
        text += "=";
        text += IsNumberKey(key) ? (r.Chance(70) ? std::to_string(i * 10 + static_cast<int>(r.Below(9))) : r.Pick(kNumbers))
                                 : r.Pick(kTexts);
        text += "\r\n";
    }
    return text;
}

std::string StringList(Random& r) {
    std::string text;
    const int n = 1 + static_cast<int>(r.Below(3));
    for (int i = 1; i <= n; ++i) text += std::to_string(i) + "=List text " + std::to_string(i) + (r.Chance(30) ? " \xe9" : "") + "\r\n";
    return text;
}

// Lines that a save must leave as they are, in Windows' format or not.
std::string Foreign(Random& r, bool canonical) {
    // With canonical set, the oddly spaced, bare and LF-ended lines are left out, and no draws are
    // spent on them.
    std::string text;
    if (r.Chance(50)) text += "; a comment line\r\n";
    text += Section("Settings") + "Colour=1\r\n";
    if (!canonical) text += r.Pick({"  spaced = value  \r\n", "\r\n", "bare line\r\n", "k=v\n"});
    if (r.Chance(40)) text += ";; another comment\r\n";
    text += Section(r.Chance(50) ? "Other.Section" : "RunStrings.Extra") + "Key=Value \xe9\r\n";
    if (!canonical && r.Chance(50)) text += "\r\n[Spaced Header]   \r\nx=1\r\n";
    return text;
}

}  // namespace

std::string FileBytes(const std::string& narrow, bool utf16) {
    if (!utf16) return narrow;
    // Windows-1252 to UTF-16LE; the bytes 0x80-0x9F through the code page's table.
    static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out = "\xff\xfe";
    for (unsigned char c : narrow) {
        // The loop variable is unsigned so that bytes from 0x80 up do not turn negative. Byte 0x80
        // becomes 0x20AC, written below as AC 20; 0xE9 lies outside the table and becomes E9 00.
        const uint16_t u = c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

CatalogueCase GenerateCatalogue(uint64_t seed, int n, const std::string& stringsName) {
    Random r(seed + static_cast<uint64_t>(n) * 7919);
    CatalogueCase c;
    const bool prefixed = r.Chance(30);
    c.prefix = prefixed ? "Device" : "^";
    // An index of -1 means no suffix. With the prefix and index 2 the section is
    // Device.RunStrings:2.
    c.index = r.Chance(20) ? static_cast<long>(r.Below(4)) : -1;
    const std::string base = prefixed ? "Device.RunStrings" : "RunStrings";
    const std::string section = c.index >= 0 ? base + ":" + std::to_string(c.index) : base;

    // The source: an optional string list, the collection, its entries.
    std::string& s = c.source;
    if (r.Chance(30)) s += "; generated catalogue " + std::to_string(n) + "\r\n";
    const int stringsAt = static_cast<int>(r.Below(3));  // 0: none, 1: strings file, 2: in the catalogue
    if (stringsAt == 1) {
        s += Section(":Strings") + "FileName=.\\" + stringsName + "\r\n";
        // The catalogue then holds just the file name, and the list goes into a separate text; in
        // the other cases c.strings stays empty.
        c.strings = Section("(%s)::Strings") + StringList(r);
    } else if (stringsAt == 2) {
        s += Section(":Strings") + StringList(r);
    }
    const int count = static_cast<int>(r.Below(6));
    const bool redirected = r.Chance(15);  // the collection section is read from another one
    const std::string holder = redirected ? "Shared.RunStrings" : section;
    // The named section then holds nothing but this reference, while name, count and entries go
    // under the holder.
    if (redirected) s += Section(section) + "SameAs=" + holder + "\r\n";
    s += Section(holder);
    if (r.Chance(90)) s += "Name=" + std::string(r.Pick({"Scanner tools", "Caf\xe9 \x80", "", "   padded name  ",
                                                            "A name of more than fifty bytes, which loads cut short"})) +
                           "\r\n";
    // One time in ten the count is one too high: with three entries, 0 to 2, it says 4 and the
    // last one has no section.
    s += "Count=" + std::to_string(count + (r.Chance(10) ? 1 : 0)) + "\r\n";
    for (int i = 0; i < count; ++i) {
        s += Section(holder + ".RunString:" + std::to_string(i));
        // Entry 0 is excluded because it would refer to itself.
        if (i > 0 && r.Chance(15)) {
            s += "SameAs=" + holder + ".RunString:0\r\nName=ignored\r\n";
        } else if (r.Chance(10)) {
            s += "SameAs=Service.Entry\r\n";
        } else {
            s += Entry(r, i);
        }
    }
    // Written whether or not an entry refers to it, so that reference always has a target. Its
    // regular numbers, 990 to 998, lie clear of those of the at most five entries above.
    s += Section("Service.Entry") + Entry(r, 99);
    c.sourceUtf16 = r.Chance(15);

    // What the file saved to holds first.
    const int existing = static_cast<int>(r.Below(4));  // 0: no file, 1: canonical, 2: free-form, 3: UTF-16LE
    if (existing > 0) {
        const bool canonical = existing != 2;
        std::string& e = c.existing;
        e += Foreign(r, canonical);
        // An older, longer catalogue in the same sections: its extra entries stay.
        e += Section(section) + "Name=Old name\r\nCount=" + std::to_string(count + 2) + "\r\n";
        for (int i = 0; i < count + 2; ++i) {
            e += Section(section + ".RunString:" + std::to_string(i)) + "Name=Old " + std::to_string(i) + "\r\n";
            if (!canonical && r.Chance(30)) e += "Unknown  =  kept?  \r\n";
            if (r.Chance(30)) e += "EnableRunStringDisplay=1\r\n";
        }
        if (r.Chance(50)) e += Foreign(r, canonical);
        // The UTF-16 variant has canonical content; the text itself remains single-byte here and
        // is merely flagged.
        c.existingUtf16 = existing == 3;
    }
    return c;
}

}  // namespace windows_profile_test
