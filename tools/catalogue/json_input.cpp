#include "tools/catalogue/json_input.h"

#include "tools/catalogue/catalogue_input.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/tool_output.h"

namespace catalogue {

nlohmann::json ReadJsonDocument(const std::string& utf8Name) {
    std::string bytes, error;
    const std::string shown = utf8Name == "-" ? "(standard input)" : utf8Name;
    if (utf8Name == "-") {
        if (!ReadStandardInput(bytes, error)) Fail(kExitFailure, error);
    } else {
        std::string narrow, why;
        if (!NarrowAbsolutePath(utf8Name, narrow)) {
            Fail(kExitFailure, utf8Name + ": the file name has no form in the ANSI code page");
        }
        if (!ReadRegularFile(narrow, bytes, why)) Fail(kExitFailure, utf8Name + ": " + why);
    }
    try {
        return nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::parse_error& e) {
        // e.what() reads "[json.exception.parse_error.101] parse error at line 3, column 5: ...".
        const std::string what = e.what();
        const size_t at = what.find("parse error");
        Fail(kExitFindings,
             shown + ": invalid JSON: " + (at == std::string::npos ? what : what.substr(at)) + "; nothing was written");
    }
}

}  // namespace catalogue
