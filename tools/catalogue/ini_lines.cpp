#include "tools/catalogue/ini_lines.h"

#include "tools/catalogue/catalogue_text.h"

namespace catalogue {

bool IniBlank(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= 0x09 && b <= 0x0D) || b == 0x1A;
}

std::string IniTrim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IniBlank(text[begin])) ++begin;
    while (end > begin && IniBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

IniLines::IniLines(const std::string& text) {
    bool endSeen = false;
    std::string section;
    size_t at = 0;
    while (at < text.size()) {
        IniLine line;
        line.begin = at;
        size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        line.end = end;
        // CR LF, CR alone and LF alone each end one line.
        size_t next = end;
        if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        line.next = next;
        if (!endSeen && next > end) {
            lineEnd_ = text.substr(end, next - end);
            endSeen = true;
        }
        const std::string content = IniTrim(text.substr(at, end - at));
        const size_t close = content.rfind(']');
        if (content.empty()) {
            line.kind = IniLineKind::Blank;
        } else if (content[0] == ';') {
            line.kind = IniLineKind::Comment;
        } else if (content[0] == '[' && close != std::string::npos) {
            line.kind = IniLineKind::Header;
            line.name = IniTrim(content.substr(1, close - 1));
            section = line.name;
        } else if (const size_t equals = content.find('='); equals != std::string::npos) {
            line.kind = IniLineKind::Key;
            line.name = IniTrim(content.substr(0, equals));
        } else {
            line.kind = IniLineKind::Other;
        }
        line.section = section;
        lines_.push_back(std::move(line));
        at = next;
    }
}

std::vector<size_t> IniLines::SectionLines(const std::string& section) const {
    std::vector<size_t> found;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == IniLineKind::Header && SameName(lines_[i].name, section)) found.push_back(i + 1);
    }
    return found;
}

size_t IniLines::SectionLine(const std::string& section) const {
    const std::vector<size_t> found = SectionLines(section);
    return found.empty() ? 0 : found.front();
}

std::vector<size_t> IniLines::KeyLines(const std::string& section, const std::string& key) const {
    std::vector<size_t> found;
    const size_t header = SectionLine(section);
    if (header == 0) return found;
    for (size_t i = header; i < lines_.size() && lines_[i].kind != IniLineKind::Header; ++i) {
        if (lines_[i].kind == IniLineKind::Key && SameName(lines_[i].name, key)) found.push_back(i + 1);
    }
    return found;
}

size_t IniLines::LineOf(const std::string& section, const std::string& key) const {
    if (!key.empty()) {
        const std::vector<size_t> keys = KeyLines(section, key);
        if (!keys.empty()) return keys.front();
    }
    return SectionLine(section);
}

}  // namespace catalogue
