#include "tools/catalogue/system_text.h"

#include <cstdio>

namespace catalogue {
namespace {

std::string MessageOf(DWORD id) {
    char buffer[512];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id,
                                   0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n > 0 && n < sizeof buffer ? n : 0);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The system's texts hold inserts (%1, %2 ...) that FORMAT_MESSAGE_IGNORE_INSERTS
// leaves as they are: each is given the subject of the message.
std::string FilledIn(const std::string& text, const std::string& subject) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            out += subject.empty() ? "the file" : subject;
            ++i;
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string Win32ErrorText(unsigned long code, const std::string& subject) {
    const std::string text = FilledIn(MessageOf(static_cast<DWORD>(code)), subject);
    const std::string number = "error " + std::to_string(code);
    return text.empty() ? number : text + " (" + number + ")";
}

std::string HresultText(HRESULT hr) {
    char code[24];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    const std::string text = FilledIn(MessageOf(static_cast<DWORD>(hr)), std::string());
    return text.empty() ? std::string(code) : std::string(code) + ": " + text;
}

std::string CallFailure(const char* call, HRESULT hr) { return std::string(call) + " failed: " + HresultText(hr); }

}  // namespace catalogue
