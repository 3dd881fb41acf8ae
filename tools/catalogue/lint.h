// The catalogue lint: reads an INI file through the profile functions and
// loads its collections through the module, and reports what makes the
// catalogue load differently from how it reads, or not survive a save.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/catalogue/collection_source.h"
#include "platform/windows_api.h"

namespace catalogue {

enum class Severity { Error, Warning };

struct Finding {
    std::string file;     // as the user named it (UTF-8)
    size_t line = 0;      // from 1; 0 for what has no line (a missing section)
    std::string section;  // UTF-8
    std::string key;      // UTF-8; empty for the section as a whole
    Severity severity = Severity::Error;
    std::string code;     // a short fixed name of the kind of finding
    std::string message;  // UTF-8
};

// FILE:LINE: severity: [section] key: message
std::string FormatFinding(const Finding& finding);
// {"file", "line", "section", "key", "severity", "code", "text"}
nlohmann::ordered_json FindingToJson(const Finding& finding);

struct LintOptions {
    // Unset: every collection section of the file ("RunStrings", "X.RunStrings",
    // ".RunStrings", with or without ":n"). Set: only the one at prefix/index.
    bool onePlace = false;
    std::string prefix = "^";
    LONG index = -1;
    bool cob = false;
    // Told each step of a long check ("loading [RunStrings]"), for a progress line.
    std::function<void(const std::string& step)> progress;
};

// `bytes` is the file's content, read by the caller. Findings come in file
// order (those of a strings file after the catalogue's). False with `error`
// set when the file cannot be examined at all (the module fails).
bool LintCatalogue(CollectionSource& source, const std::string& displayName, const std::string& narrowFile,
                   const std::string& bytes, const LintOptions& options, std::vector<Finding>& findings,
                   std::string& error);

}  // namespace catalogue
