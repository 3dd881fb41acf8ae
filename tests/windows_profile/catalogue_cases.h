// Seeded random catalogues for comparing the two paths of a Windows save:
// entries with references to a string list (in a strings file of their own
// or in the catalogue), SameAs at both levels, remarks, quotes, line-break
// bytes and Windows-1252 text, in ANSI or UTF-16LE files, saved into a new
// file or over one that holds comments, blank lines, odd spacing, foreign
// sections and the leftovers of a longer catalogue.
#pragma once

#include <cstdint>
#include <string>

namespace windows_profile_test {

struct CatalogueCase {
    std::string source;      // the catalogue to load, Windows-1252 text
    bool sourceUtf16 = false;
    std::string strings;     // the strings file beside it ("" for none)
    std::string existing;    // what the saved-to file holds first ("" for no file)
    bool existingUtf16 = false;
    std::string prefix = "^";  // of the collection's section
    long index = -1;
};

// Case number `n` of the seed: the same everywhere.
CatalogueCase GenerateCatalogue(uint64_t seed, int n, const std::string& stringsName);

// The bytes a text goes to disk as: Windows-1252, or UTF-16LE with a
// byte-order mark.
std::string FileBytes(const std::string& narrow, bool utf16);

}  // namespace windows_profile_test
