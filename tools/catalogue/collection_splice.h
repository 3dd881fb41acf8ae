// Puts a collection's new sections in the place of its old ones in the text
// of a catalogue file, and leaves every other byte as it was.
//
// The collection's sections are its collection section and its entry
// sections (collection + ".RunString:" + a decimal number). Each old one goes
// with the comment lines right above its header and the blank lines and
// comments after its last key. The new sections take the place of the first
// old one (keeping the comments above it and the blank lines that end its
// last section), or
// are appended at the end of the file when there was none. They get the
// file's line end, and a blank line between them where the file puts blank
// lines before its headers.
#pragma once

#include <string>
#include <vector>

namespace catalogue {

// A run of lines of the old text replaced by lines of the new one, for a diff.
struct SpliceHunk {
    size_t oldLine = 0;  // first line replaced, from 1 (the line after the last when appending)
    std::vector<std::string> removed;
    std::vector<std::string> added;
};

struct SpliceResult {
    std::string text;
    std::vector<SpliceHunk> hunks;
};

// `text`: the catalogue file's text; `saved`: a file holding only the new
// sections (as IniSave wrote them); both in the same encoding (narrow bytes
// or UTF-8). `collectionSection` as the module composes it.
SpliceResult SpliceCollection(const std::string& text, const std::string& saved, const std::string& collectionSection);

// The bytes of a catalogue file put through SpliceCollection in its own
// encoding: UTF-16LE with a byte order mark is decoded around the splice,
// anything else is taken as narrow bytes. `saved` and the section are narrow.
// False with `error` when the file's UTF-16 text does not decode and encode
// back to the same bytes.
bool SpliceCatalogueFile(const std::string& fileBytes, const std::string& saved, const std::string& collectionSection,
                         SpliceResult& result, std::string& error);

// The hunks as a unified diff of `name`, lines in UTF-8 for narrow files.
std::string FormatDiff(const std::string& name, const std::vector<SpliceHunk>& hunks, bool narrowText);

}  // namespace catalogue
