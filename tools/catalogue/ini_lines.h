// The lines of an INI file as the profile functions divide them: where each
// line starts and ends, which are section headers, keys and comments. It
// gives the lint its line numbers and import the places to replace. Text is
// the file's bytes (narrow files) or UTF-8 (UTF-16 files, decoded first).
#pragma once

#include <string>
#include <vector>

namespace catalogue {

enum class IniLineKind { Blank, Comment, Header, Key, Other };

struct IniLine {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // first byte of its line end
    size_t next = 0;   // first byte of the next line
    IniLineKind kind = IniLineKind::Blank;
    std::string name;     // Header: the section name; Key: the key name
    std::string section;  // the section the line belongs to ("" before the first header)
};

class IniLines {
public:
    explicit IniLines(const std::string& text);

    const std::vector<IniLine>& lines() const { return lines_; }
    // The file's first line end ("\r\n" when it has none).
    const std::string& lineEnd() const { return lineEnd_; }

    // Line numbers count from 1; 0 means "no such line". Names are matched
    // without regard to ASCII letter case.
    // Every header line of `section`, in file order.
    std::vector<size_t> SectionLines(const std::string& section) const;
    size_t SectionLine(const std::string& section) const;
    // Every line of key `key` in the first section of that name.
    std::vector<size_t> KeyLines(const std::string& section, const std::string& key) const;
    // The line of the key, else of the section, else 0.
    size_t LineOf(const std::string& section, const std::string& key) const;

private:
    std::vector<IniLine> lines_;
    std::string lineEnd_ = "\r\n";
};

// The blanks the profile functions drop around names and values.
bool IniBlank(char c);
std::string IniTrim(const std::string& text);

}  // namespace catalogue
