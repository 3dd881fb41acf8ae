// What the command line offers beyond parsing, derived from the one
// description of the commands (the CLI11 app): "did you mean" for a
// misspelt command or option, the man page and the bash completion script
// (both written at build time from the help text).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/catalogue/text_codec.h"

namespace catalogue {

// The candidate nearest to `word` by edit distance, when near enough to be a
// slip (at most a third of its letters); "" otherwise.
std::string NearestName(const std::string& word, const std::vector<std::string>& candidates);

// The names of a command's options ("--json", "-o"), for suggestions and completion.
std::vector<std::string> OptionNames(const CLI::App& command);
std::vector<std::string> CommandNames(const CLI::App& app);

// roff for man(1): the app's description, each command's help, the footer.
std::string ManPage(CLI::App& app, const std::string& version);
// A bash completion script: commands, then each command's options, then files.
std::string BashCompletion(const CLI::App& app);

// Glob-style: "*" any run, "?" one character; letters folded when asked
// (ASCII and Latin-1 letters of the wide text).
bool EqualsIgnoringCase(const WideString& a, const WideString& b);
bool MatchesPattern(const WideString& text, const WideString& pattern,
                    bool ignoreCase);

}  // namespace catalogue
