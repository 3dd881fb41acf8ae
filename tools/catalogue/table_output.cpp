#include "tools/catalogue/table_output.h"

#include <string>

#include "tools/catalogue/text_checks.h"

namespace catalogue {
namespace {

constexpr const auto& kColumns = kShownOrder;

// Characters, not bytes, so that columns line up in UTF-8.
size_t DisplayWidth(const std::string& utf8) {
    size_t width = 0;
    for (char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    }
    return width;
}

std::string Cell(const EntryValues& entry, EntryKey key) {
    if (!IsTextKey(key)) return std::to_string(NumberOf(entry, key));
    const std::string quoted = Quoted(WideToUtf8(TextOf(entry, key)));
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string EntryTable(const std::vector<EntryValues>& entries) {
    std::string out;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    for (EntryKey key : kColumns) header.emplace_back(KeyName(key));
    rows.push_back(header);
    for (const EntryValues& entry : entries) {
        std::vector<std::string> row;
        for (EntryKey key : kColumns) row.push_back(Cell(entry, key));
        rows.push_back(std::move(row));
    }
    std::vector<size_t> widths(header.size(), 0);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) line += std::string(widths[c] - DisplayWidth(row[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

std::string EntryTsv(const std::vector<EntryValues>& entries) {
    std::string out;
    for (const EntryValues& entry : entries) {
        std::string line;
        for (EntryKey key : kColumns) line += (line.empty() ? "" : "\t") + Cell(entry, key);
        out += line + '\n';
    }
    return out;
}

}  // namespace catalogue
