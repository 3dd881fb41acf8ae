#include "tools/catalogue/cli_extras.h"

#include <algorithm>

namespace catalogue {

std::string NearestName(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t bestDistance = static_cast<size_t>(-1);
    for (const std::string& candidate : candidates) {
        // Edits to turn one into the other, a swap of two neighbours counting
        // as one (the slip typing makes most): three rows of the table.
        const size_t n = candidate.size();
        std::vector<size_t> before(n + 1), above(n + 1), row(n + 1);
        for (size_t j = 0; j <= n; ++j) above[j] = j;
        for (size_t i = 1; i <= word.size(); ++i) {
            row[0] = i;
            for (size_t j = 1; j <= n; ++j) {
                row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + (word[i - 1] == candidate[j - 1] ? 0 : 1)});
                if (i > 1 && j > 1 && word[i - 1] == candidate[j - 2] && word[i - 2] == candidate[j - 1]) {
                    row[j] = std::min(row[j], before[j - 2] + 1);
                }
            }
            before.swap(above);
            above.swap(row);
        }
        if (above[n] < bestDistance) {
            bestDistance = above[n];
            best = candidate;
        }
    }
    const size_t letters = std::max<size_t>(word.size(), 3);
    return bestDistance > 0 && bestDistance * 3 <= letters ? best : std::string();
}

std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!command->get_group().empty()) names.push_back(command->get_name());
    }
    return names;
}

namespace {

// Text for roff: backslashes doubled, lines that begin with "." or "'" protected.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

}  // namespace

std::string ManPage(CLI::App& app, const std::string& version) {
    const std::string name = app.get_name();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    std::string out = ".TH " + upper + " 1 \"\" \"" + Roff(name + " " + version) + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + Roff(name) + " \\- " + Roff(app.get_description()) + "\n";
    out += ".SH SYNOPSIS\n.B " + Roff(name) + "\n[\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n";
    out += ".SH DESCRIPTION\n.nf\n" + Roff(app.help("", CLI::AppFormatMode::Normal)) + ".fi\n";
    out += ".SH COMMANDS\n";
    for (CLI::App* command : app.get_subcommands({})) {
        if (command->get_group().empty()) continue;
        out += ".SS " + Roff(command->get_name()) + "\n.nf\n" + Roff(command->help()) + ".fi\n";
    }
    out += ".SH SEE ALSO\nThe catalogue format: catalogue\\-format.md in the package's documentation.\n";
    return out;
}

std::string BashCompletion(const CLI::App& app) {
    const std::string name = app.get_name();
    std::string function = "_" + name;
    std::replace(function.begin(), function.end(), '-', '_');
    std::string commands;
    for (const std::string& command : CommandNames(app)) commands += (commands.empty() ? "" : " ") + command;
    std::string out = "# bash completion for " + name + " (generated from its help)\n";
    out += function + "() {\n";
    out += "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" command=\"\" i\n";
    out += "    for ((i = 1; i < COMP_CWORD; i++)); do\n";
    out += "        case \"${COMP_WORDS[i]}\" in\n";
    out += "            --module) ((i++)) ;;\n";
    out += "            -*) ;;\n";
    out += "            *) command=\"${COMP_WORDS[i]}\"; break ;;\n";
    out += "        esac\n    done\n";
    out += "    if [[ -z \"$command\" ]]; then\n";
    out += "        if [[ \"$cur\" == -* ]]; then\n";
    std::string global;
    for (const std::string& option : OptionNames(app)) global += (global.empty() ? "" : " ") + option;
    out += "            COMPREPLY=($(compgen -W \"" + global + "\" -- \"$cur\"))\n";
    out += "        else\n            COMPREPLY=($(compgen -W \"" + commands + "\" -- \"$cur\"))\n        fi\n";
    out += "        return\n    fi\n";
    out += "    case \"$command\" in\n";
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_group().empty()) continue;
        std::string options;
        for (const std::string& option : OptionNames(*command)) options += (options.empty() ? "" : " ") + option;
        if (command->get_name() == "help") {
            out += "        help) COMPREPLY=($(compgen -W \"" + commands + "\" -- \"$cur\")) ;;\n";
            continue;
        }
        out += "        " + command->get_name() + ")\n";
        out += "            if [[ \"$cur\" == -* ]]; then COMPREPLY=($(compgen -W \"" + options +
               "\" -- \"$cur\")); else COMPREPLY=($(compgen -f -- \"$cur\")); fi ;;\n";
    }
    out += "    esac\n}\ncomplete -o filenames -F " + function + " " + name + "\n";
    return out;
}

namespace {

OLECHAR Folded(OLECHAR c) {
    if (c >= 'A' && c <= 'Z') return static_cast<OLECHAR>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<OLECHAR>(c + 32);
    return c;
}

}  // namespace

bool EqualsIgnoringCase(const WideString& a, const WideString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Folded(a[i]) != Folded(b[i])) return false;
    }
    return true;
}

bool MatchesPattern(const WideString& text, const WideString& pattern,
                    bool ignoreCase) {
    // Iterative glob with one backtrack point: linear in practice.
    size_t t = 0, p = 0, star = WideString::npos, mark = 0;
    auto same = [&](OLECHAR a, OLECHAR b) { return ignoreCase ? Folded(a) == Folded(b) : a == b; };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], text[t])))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != WideString::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace catalogue
