#include "tools/catalogue/profile_reader.h"

#include <algorithm>

#include "platform/windows_api.h"

namespace catalogue {
namespace {

// A default no value can equal tells a missing key from an empty one.
const char kMissing[] = "\x01\x02missing\x02\x01";
constexpr size_t kLargestBuffer = size_t{1} << 30;

}  // namespace

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool SameName(const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

std::vector<std::string> ProfileReader::List(const char* section) const {
    std::vector<char> buffer(4096);
    DWORD n = 0;
    for (;;) {
        n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                     file_.c_str());
        // A list that did not fit comes back cut, with nSize - 2.
        if (n + 2 < buffer.size() || buffer.size() >= kLargestBuffer) break;
        buffer.resize(buffer.size() * 4);
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < n;) {
        std::string name(buffer.data() + i);
        i += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> ProfileReader::Sections() const { return List(nullptr); }

std::vector<std::string> ProfileReader::Keys(const std::string& section) const {
    // A missing or empty section gives the default, which is empty here.
    return List(section.c_str());
}

bool ProfileReader::Value(const std::string& section, const std::string& key, std::string& value) const {
    std::vector<char> buffer(2048);
    for (;;) {
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), file_.c_str());
        // One byte to spare as well: some readers give one byte less when a
        // quoted value just fills the buffer.
        if (n + 2 < buffer.size() || buffer.size() >= kLargestBuffer) {
            value.assign(buffer.data(), std::min<size_t>(n, buffer.size() - 1));
            return value != kMissing;
        }
        buffer.resize(buffer.size() * 4);
    }
}

std::string ProfileReader::ValueOr(const std::string& section, const std::string& key) const {
    std::string value;
    return Value(section, key, value) ? value : std::string();
}

long ProfileReader::Integer(const std::string& section, const std::string& key, long fallback) const {
    return static_cast<LONG>(GetPrivateProfileIntA(section.c_str(), key.c_str(), static_cast<INT>(fallback),
                                                   file_.c_str()));
}

}  // namespace catalogue
