// Reads an INI file the way every reader of the format does: through the
// profile functions, with their section and key lists.
#pragma once

#include <string>
#include <vector>

namespace catalogue {

class ProfileReader {
public:
    explicit ProfileReader(std::string narrowFile) : file_(std::move(narrowFile)) {}

    const std::string& file() const { return file_; }
    // Every section name, in file order, duplicates included.
    std::vector<std::string> Sections() const;
    // The key names of `section`, in file order.
    std::vector<std::string> Keys(const std::string& section) const;
    // The value of a key, whole (no 1024-byte cut); false when the key is
    // missing.
    bool Value(const std::string& section, const std::string& key, std::string& value) const;
    std::string ValueOr(const std::string& section, const std::string& key) const;
    // What GetPrivateProfileIntA makes of the key.
    long Integer(const std::string& section, const std::string& key, long fallback) const;

private:
    std::vector<std::string> List(const char* section) const;
    std::string file_;
};

bool SameName(const std::string& a, const std::string& b);  // ASCII letters without regard to case
std::string LowerAscii(std::string text);

}  // namespace catalogue
