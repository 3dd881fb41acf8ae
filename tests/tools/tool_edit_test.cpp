// The catalogue tool's edits, run inside this process (one process under
// Wine for all of them): export then import changes no byte, each edit
// changes exactly the lines its golden diff shows and loads through the
// module as intended with every other entry as it was, and every refused
// edit leaves the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/catalogue/system_text.h"
#include "tools/catalogue/tool_commands.h"
#include "tools/catalogue/tool_output.h"

namespace {

using comobjs_test::TempFolder;

const char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

struct ToolRun {
    int code = -1;
    std::string out, err;
};

ToolRun Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--module", TOOL_TEST_MODULE});
    ToolRun run;
    catalogue::CaptureOutput(&run.out, &run.err);
    run.code = catalogue::RunTool(args);
    catalogue::CaptureOutput(nullptr, nullptr);
    return run;
}

std::string Describe(const ToolRun& run) {
    return "exit " + std::to_string(run.code) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

nlohmann::json Listed(const std::string& file, std::vector<std::string> place = {}) {
    std::vector<std::string> args = {"list", file, "--json"};
    args.insert(args.end(), place.begin(), place.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.code, 0) << Describe(run);
    return nlohmann::json::parse(run.out, nullptr, false);
}

size_t FilesIn(const TempFolder& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        static_cast<void>(entry);
        ++n;
    }
    return n;
}

// ---- the JSON Schema of export's documents ----

// The schema's own keywords as they are used there: type, required,
// properties, additionalProperties, patternProperties, items, $ref within
// the document, minimum, maximum. "" when `value` conforms, else the place.
std::string SchemaViolation(const nlohmann::json& schema, const nlohmann::json& root, const nlohmann::json& value,
                            const std::string& where) {
    if (schema.contains("$ref")) {
        const std::string ref = schema["$ref"];
        return SchemaViolation(root.at(nlohmann::json::json_pointer(ref.substr(1))), root, value, where);
    }
    if (schema.contains("type")) {
        const std::string type = schema["type"];
        const bool ok = type == "object"    ? value.is_object()
                        : type == "array"   ? value.is_array()
                        : type == "string"  ? value.is_string()
                        : type == "integer" ? value.is_number_integer()
                                            : false;
        if (!ok) return where + ": not of type " + type;
    }
    if (schema.contains("minimum") && value.get<int64_t>() < schema["minimum"].get<int64_t>()) return where + ": below";
    if (schema.contains("maximum") && value.get<int64_t>() > schema["maximum"].get<int64_t>()) return where + ": above";
    if (value.is_object()) {
        const nlohmann::json required = schema.value("required", nlohmann::json::array());
        const nlohmann::json patterns = schema.value("patternProperties", nlohmann::json::object());
        for (const auto& name : required) {
            if (!value.contains(name.get<std::string>())) return where + ": lacks " + name.get<std::string>();
        }
        for (const auto& member : value.items()) {
            const std::string here = where + "/" + member.key();
            if (schema.contains("properties") && schema["properties"].contains(member.key())) {
                const std::string v = SchemaViolation(schema["properties"][member.key()], root, member.value(), here);
                if (!v.empty()) return v;
                continue;
            }
            bool matched = false;
            for (const auto& pattern : patterns.items()) {
                if (!std::regex_search(member.key(), std::regex(pattern.key()))) continue;
                matched = true;
                const std::string v = SchemaViolation(pattern.value(), root, member.value(), here);
                if (!v.empty()) return v;
            }
            if (!matched && schema.value("additionalProperties", true) == false) return here + ": not allowed";
        }
    }
    if (value.is_array() && schema.contains("items")) {
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string v = SchemaViolation(schema["items"], root, value[i], where + "/" + std::to_string(i));
            if (!v.empty()) return v;
        }
    }
    return std::string();
}

const nlohmann::json& Schema() {
    static const nlohmann::json schema = nlohmann::json::parse(TempFolder::Read(TOOL_TEST_SCHEMA));
    return schema;
}

// ---- generated catalogues ----

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next(uint32_t below) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) % below;
    }

private:
    uint32_t state_;
};

enum class Ends { Lf, CrLf, Utf16 };

// A catalogue with what a maintainer writes: a string list and references
// to it, SameAs at the level of an entry and of a collection, remarks,
// comments, hexadecimal numbers, quotes, line breaks in texts.
std::string Generated(uint32_t seed, Ends ends) {
    Random random(seed);
    std::string text = "; catalogue " + std::to_string(seed) + " \x96 generated\n[:Strings]\n";
    const uint32_t texts = 1 + random.Next(4);
    for (uint32_t t = 1; t <= texts; ++t) text += std::to_string(t) + "=List text " + std::to_string(t) + "\n";
    const uint32_t entries = 1 + random.Next(6), shared = 1 + random.Next(2);
    text += "\n[RunStrings]\nName=Generated " + std::to_string(seed) + "\nCount=" + std::to_string(entries) + "\n";
    for (uint32_t i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        text += random.Next(2) ? "\n; entry " + n + "\n" : "\n";
        text += "[RunStrings.RunString:" + n + "]\n";
        if (random.Next(4) == 0) {
            text += "SameAs=Shared." + std::to_string(random.Next(shared)) + "\n";
            continue;
        }
        text += "Name=Entry " + n + (random.Next(3) == 0 ? " \xE9t\xE9" : "") + "\n";
        text += random.Next(2) ? "ID=0x" + std::to_string(10 + i) + "\n" : "ID=" + std::to_string(100 + i) + "\n";
        text += "ModuleID=" + std::string(random.Next(2) ? "0x20" : "32") + "\n";
        text += "Exe=C:\\Tools\\tool" + n + ".exe" + (random.Next(2) ? "    ; remark " + n : "") + "\n";
        if (random.Next(3) == 0) text += "; a comment between keys\n";
        text += "Params=/n:" + n + (random.Next(2) ? " \"/a;b\"" : "") + "\n";
        text += "DisplayTitle=" + (random.Next(2) ? "@" + std::to_string(1 + random.Next(texts)) : "Title " + n) + "\n";
        text += "DisplayMessage=Line one\xA4\xA6Line two " + n + "\n";
        text += "VuvedID=" + std::to_string(random.Next(5)) + "\n";
    }
    for (uint32_t s = 0; s < shared; ++s) {
        text += "\n[Shared." + std::to_string(s) + "]\nName=Shared " + std::to_string(s) +
                "\nID=0x7F\nExe=shared.exe ; kept\nDisplayTitle=@1\nVuvedID=" + std::to_string(s) + "\n";
    }
    text += "\n; the copier reads the same collection\n[Copier.RunStrings]\nSameAs=RunStrings\n";
    if (random.Next(2)) text += "\n[Vendor]\nColour=blue";  // no line end at the end
    std::string out;
    for (char c : text) {
        if (c == '\n' && ends != Ends::Lf) out += "\r\n";
        else out += c;
    }
    if (ends != Ends::Utf16) return out;
    // UTF-16LE with its byte order mark, from Windows-1252.
    std::string wide = "\xFF\xFE";
    for (unsigned char c : out) {
        unsigned unit = c;
        if (c == 0x96) unit = 0x2013;
        wide.push_back(static_cast<char>(unit & 0xFF));
        wide.push_back(static_cast<char>(unit >> 8));
    }
    return wide;
}

TEST(CatalogueRoundTrip, ExportThenImportLeavesEveryByte) {
    TempFolder folder;
    std::vector<std::string> files;
    for (uint32_t seed = 0; seed < 50; ++seed) {
        const Ends ends = seed % 3 == 0 ? Ends::Lf : seed % 3 == 1 ? Ends::CrLf : Ends::Utf16;
        // A name of its own: the module keeps each file's string list while it runs.
        files.push_back(folder.Write("generated" + std::to_string(seed) + ".ini", Generated(seed, ends)));
    }
    const std::string example = folder.Path("tools.ini");
    std::filesystem::copy_file(std::string(TOOL_TEST_EXAMPLES) + kSeparator + "tools.ini", example);
    std::filesystem::copy_file(std::string(TOOL_TEST_EXAMPLES) + kSeparator + "texts.ini", folder.Path("texts.ini"));
    files.push_back(example);

    size_t written = 0;
    for (const std::string& file : files) {
        const std::string before = TempFolder::Read(file);
        for (const std::vector<std::string> place : {std::vector<std::string>{}, {"--prefix", "Copier"}}) {
            const std::string json = folder.Path("export.json");
            std::vector<std::string> exportArgs = {"export", file, "-o", json};
            exportArgs.insert(exportArgs.end(), place.begin(), place.end());
            const ToolRun exported = Tool(exportArgs);
            ASSERT_EQ(exported.code, 0) << file << "\n" << Describe(exported);
            const std::string document = TempFolder::Read(json);
            if (Contains(document, "\"written\"")) ++written;
            EXPECT_EQ(SchemaViolation(Schema(), Schema(), nlohmann::json::parse(document), ""), "") << file;
            std::vector<std::string> importArgs = {"import", json, file};
            importArgs.insert(importArgs.end(), place.begin(), place.end());
            const ToolRun imported = Tool(importArgs);
            ASSERT_EQ(imported.code, 0) << file << "\n" << Describe(imported);
            EXPECT_TRUE(Contains(imported.err, "nothing to change")) << file << "\n" << imported.err;
            ASSERT_EQ(TempFolder::Read(file), before) << file;

            // The values of an entry with a section of its own changed and
            // back: every byte as it was.
            if (!place.empty()) continue;
            nlohmann::json changed = nlohmann::json::parse(document);
            size_t own = 0;
            while (own < changed["entries"].size() && changed["entries"][own].contains("SameAs")) ++own;
            if (own == changed["entries"].size()) continue;
            nlohmann::json& entry = changed["entries"][own];
            entry["Name"] = "Changed \u00e9";
            entry["ID"] = -5;
            folder.Write("changed.json", changed.dump());
            const ToolRun change = Tool({"import", folder.Path("changed.json"), file});
            ASSERT_EQ(change.code, 0) << file << "\n" << Describe(change);
            EXPECT_NE(TempFolder::Read(file), before) << file;
            EXPECT_EQ(Listed(file)["entries"][own]["ID"], -5) << file;
            const ToolRun back = Tool({"import", json, file});
            ASSERT_EQ(back.code, 0) << file << "\n" << Describe(back);
            EXPECT_EQ(TempFolder::Read(file), before) << file;
        }
    }
    // The schema is strict enough to refuse a misspelt key or a number as text.
    for (const char* bad : {R"({"entries": [{"Titel": "x"}]})", R"({"entries": [{"ID": "7"}]})",
                            R"({"entries": [{"written": {"ID": 7}}]})", R"({"name": "x"})"}) {
        EXPECT_NE(SchemaViolation(Schema(), Schema(), nlohmann::json::parse(bad), ""), "") << bad;
    }
    // The export carries the written forms somewhere in every file.
    EXPECT_GE(written, files.size());
    EXPECT_EQ(FilesIn(folder), files.size() + 3) << "scratch files left behind";
}

// ---- a table of edits ----

struct EditCase {
    const char* name;  // also the golden diff's file name
    std::vector<std::string> args;  // after the command word and before FILE's options
    // What the loaded values become: on the JSON of `list --json` of
    // RunStrings (Copier.RunStrings reads the same).
    std::function<void(nlohmann::json&)> change;
    std::vector<std::string> listPlace = {};
};

void SetValue(nlohmann::json& j, size_t entry, const char* key, const nlohmann::json& value) {
    j["entries"][entry][key] = value;
}

TEST(CatalogueEdits, EachChangesOnlyItsLinesAndLoadsAsIntended) {
    const EditCase cases[] = {
        {"set_text", {"set", "--id", "8", "Name=Scan photo (600 dpi)"},
         [](nlohmann::json& j) { SetValue(j, 1, "Name", "Scan photo (600 dpi)"); }},
        {"set_text_keeps_remark", {"set", "--entry", "0", "Exe=C:\\Scan\\scan2.exe"},
         [](nlohmann::json& j) { SetValue(j, 0, "Exe", "C:\\Scan\\scan2.exe"); }},
        {"set_number", {"set", "--name", "Copy settings", "ID=13"},
         [](nlohmann::json& j) { SetValue(j, 3, "ID", 13); }},
        {"set_number_keeps_hex", {"set", "--entry", "1", "ModuleID=47"},
         [](nlohmann::json& j) { SetValue(j, 1, "ModuleID", 47); }},
        {"set_vuvedid_and_params", {"set", "--entry", "3", "VuvedID=-1", "Params=/all"},
         [](nlohmann::json& j) {
             SetValue(j, 3, "VuvedID", -1);
             SetValue(j, 3, "Params", "/all");
         }},
        {"set_reference", {"set", "--entry", "0", "DisplayTitle=@3"},
         [](nlohmann::json& j) { SetValue(j, 0, "DisplayTitle", "Scan a photo"); }},
        {"set_line_break", {"set", "--entry", "3", "DisplayMessage=First\r\nSecond"},
         [](nlohmann::json& j) { SetValue(j, 3, "DisplayMessage", "First\r\nSecond"); }},
        {"set_through_sameas", {"set", "--entry", "2", "Params=/glass"},
         [](nlohmann::json& j) { SetValue(j, 2, "Params", "/glass"); }},
        {"add", {"add", "Name=Scan slide", "ID=9", "ModuleID=0x20", "Exe=slide.exe"},
         [](nlohmann::json& j) {
             j["entries"].push_back({{"Name", "Scan slide"}, {"ID", 9}, {"ModuleID", 32}, {"VuvedID", 0},
                                     {"Exe", "slide.exe"}, {"Params", ""}, {"DisplayTitle", ""},
                                     {"DisplayMessage", ""}});
         }},
        {"remove_middle", {"remove", "--entry", "1"}, [](nlohmann::json& j) { j["entries"].erase(1); }},
        {"move_up", {"move", "--id", "12", "--to", "0"},
         [](nlohmann::json& j) {
             nlohmann::json moved = j["entries"][3];
             j["entries"].erase(3);
             j["entries"].insert(j["entries"].begin(), moved);
         }},
        {"move_down", {"move", "--entry", "0", "--to", "2"},
         [](nlohmann::json& j) {
             nlohmann::json moved = j["entries"][0];
             j["entries"].erase(0);
             j["entries"].insert(j["entries"].begin() + 2, moved);
         }},
        {"rename_name", {"rename", "Scanner and copier tools"},
         [](nlohmann::json& j) { j["name"] = "Scanner and copier tools"; }},
        {"rename_sections", {"rename", "--to-prefix", "Scanner"}, [](nlohmann::json&) {}, {"--prefix", "Scanner"}},
    };
    TempFolder folder;
    const std::string examples = std::string(TOOL_TEST_EXAMPLES) + kSeparator;
    const std::string original = TempFolder::Read(examples + "tools.ini");
    std::filesystem::copy_file(examples + "texts.ini", folder.Path("texts.ini"));
    const std::string file = folder.Path("tools.ini");
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("tools.ini", original);
        nlohmann::json expected = Listed(file);
        const nlohmann::json copierBefore = Listed(file, {"--prefix", "Copier"});
        c.change(expected);

        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, file);
        std::vector<std::string> dry = args;
        dry.push_back("--dry-run");
        const ToolRun diff = Tool(dry);
        ASSERT_EQ(diff.code, 0) << Describe(diff);
        EXPECT_EQ(TempFolder::Read(file), original) << "the dry run wrote";
        // The golden names the file "tools.ini".
        std::string shown = diff.out;
        for (int header = 0; header < 2; ++header) {
            const size_t at = shown.find(file);
            ASSERT_NE(at, std::string::npos) << shown;
            shown.replace(at, file.size(), "tools.ini");
        }
        const std::string golden = std::string(TOOL_TEST_FIXTURES) + kSeparator + "edits" + kSeparator + c.name + ".diff";
        // TOOL_TEST_WRITE_GOLDENS=1 writes them anew, to be read before they are committed.
        if (std::getenv("TOOL_TEST_WRITE_GOLDENS")) std::ofstream(golden, std::ios::binary) << shown;
        EXPECT_EQ(shown, TempFolder::Read(golden)) << "golden " << golden;

        const ToolRun real = Tool(args);
        ASSERT_EQ(real.code, 0) << Describe(real);
        EXPECT_EQ(Listed(file, c.listPlace), expected);
        // The copier's collection reads the same sections through SameAs.
        if (c.listPlace.empty()) EXPECT_EQ(Listed(file, {"--prefix", "Copier"})["entries"], expected["entries"]);
        else EXPECT_EQ(Listed(file, {"--prefix", "Copier"}), copierBefore);
        const ToolRun check = Tool({"check", file, "--strict"});
        EXPECT_EQ(check.code, 0) << Describe(check);
    }
    EXPECT_EQ(FilesIn(folder), 2u) << "scratch files left behind";
}

// ---- refusals ----

TEST(CatalogueEdits, EveryRefusalGivesItsReasonAndLeavesTheFile) {
    TempFolder folder;
    const std::string examples = std::string(TOOL_TEST_EXAMPLES) + kSeparator;
    std::filesystem::copy_file(examples + "texts.ini", folder.Path("texts.ini"));
    const std::string original = TempFolder::Read(examples + "tools.ini");
    // Two entries share one section through SameAs.
    const std::string shared = "[RunStrings]\r\nCount=2\r\n[RunStrings.RunString:0]\r\nSameAs=Both\r\n"
                               "[RunStrings.RunString:1]\r\nSameAs=Both\r\n[Both]\r\nName=Shared\r\nID=1\r\n";
    const struct {
        const char* what;
        const std::string* content;
        std::vector<std::string> args;
        int code;
        const char* reason;
    } cases[] = {
        {"a resolved reference", &original, {"set", "--entry", "0", "DisplayTitle=Other"}, 1,
         "a reference to the string list; change that text in the strings file"},
        {"a reference beyond the list", &original, {"set", "--entry", "0", "DisplayTitle=@9"}, 1,
         "\"@9\" stays literal"},
        {"a shared SameAs target", &shared, {"set", "--entry", "0", "ID=2"}, 1,
         "entry 1 ID would load as 2 instead of 1"},
        {"a key that is no key", &original, {"set", "--entry", "0", "Titel=x"}, 2, "not a key of an entry"},
        {"a number that is none", &original, {"set", "--entry", "0", "ID=seven"}, 2, "is not a signed 32-bit number"},
        {"a text with a remark", &original, {"add", "Exe=run.exe ; x"}, 1, "holds a \";\" outside double quotes"},
        {"no such entry", &original, {"remove", "--entry", "4"}, 1, "there is no entry 4"},
        {"no such ID", &original, {"set", "--id", "99", "ID=1"}, 1, "no entry with ID 99"},
        {"a position beyond", &original, {"move", "--entry", "0", "--to", "4"}, 2, "there is no position 4"},
        {"a section that exists", &original, {"rename", "--to-prefix", "Copier"}, 1, "exists already"},
        {"a collection that exists", &original, {"new", "--prefix", "Copier"}, 1, "exists already"},
        {"a misspelt command", &original, {"sett", "--entry", "0"}, 2, "did you mean \"set\"?"},
        {"a misspelt option", &original, {"set", "--entyr", "0", "ID=1"}, 2, "did you mean \"--entry\"?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder.Write("tools.ini", *c.content);
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, file);
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.code, c.code) << Describe(run);
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        EXPECT_EQ(TempFolder::Read(file), *c.content);
    }
    EXPECT_EQ(FilesIn(folder), 2u) << "scratch files left behind";

    // Another collection the module refuses to load (a Count no sections back)
    // does not stop an edit of this one, and stays as it was.
    const std::string broken = "[RunStrings]\r\nCount=1\r\n[RunStrings.RunString:0]\r\nID=1\r\n"
                               "[Broken.RunStrings]\r\nCount=99999999\r\n";
    const std::string brokenFile = folder.Write("tools.ini", broken);
    const ToolRun beside = Tool({"set", brokenFile, "--entry", "0", "ID=2"});
    EXPECT_EQ(beside.code, 0) << Describe(beside);
    EXPECT_EQ(TempFolder::Read(brokenFile), "[RunStrings]\r\nCount=1\r\n[RunStrings.RunString:0]\r\nID=2\r\n"
                                            "[Broken.RunStrings]\r\nCount=99999999\r\n");

    // A destination the tool may not write: nothing is written anywhere.
    const std::string file = folder.Write("tools.ini", original);
    const std::string blocked = folder.Write("plain", "x") + kSeparator + "out.ini";
    const ToolRun run = Tool({"set", file, "--entry", "0", "ID=70", "-o", blocked});
    EXPECT_EQ(run.code, 3) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "cannot write the file")) << run.err;
    EXPECT_EQ(TempFolder::Read(file), original);
    EXPECT_EQ(FilesIn(folder), 3u) << "scratch files left behind";

    // A file the tool may not write (where the system refuses this process
    // the write: not for an administrator on Linux).
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    if (!std::ofstream(file, std::ios::app | std::ios::binary)) {
        const ToolRun readOnly = Tool({"set", file, "--entry", "0", "ID=70"});
        EXPECT_EQ(readOnly.code, 3) << Describe(readOnly);
        EXPECT_TRUE(Contains(readOnly.err, "cannot write the file")) << readOnly.err;
        EXPECT_EQ(TempFolder::Read(file), original);
        EXPECT_EQ(FilesIn(folder), 3u) << "scratch files left behind";
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// Help for a command without its arguments, -q, and names found by pattern.
TEST(CatalogueHabits, HelpQuietAndPatterns) {
    const ToolRun help = Tool({"help", "list"});
    EXPECT_EQ(help.code, 0) << Describe(help);
    EXPECT_TRUE(Contains(help.out, "list [OPTIONS] FILE")) << help.out;
    const ToolRun misspelt = Tool({"help", "lsit"});
    EXPECT_EQ(misspelt.code, 2) << Describe(misspelt);
    EXPECT_TRUE(Contains(misspelt.err, "did you mean \"list\"?")) << misspelt.err;

    const std::string example = std::string(TOOL_TEST_EXAMPLES) + kSeparator + "tools.ini";
    const ToolRun loud = Tool({"check", example});
    const ToolRun quiet = Tool({"-q", "check", example});
    EXPECT_EQ(loud.code, 0);
    EXPECT_EQ(quiet.code, 0);
    EXPECT_TRUE(Contains(loud.err, "0 errors, 0 warnings")) << loud.err;
    EXPECT_EQ(quiet.err, "");

    const ToolRun found = Tool({"find", example, "--name-match", "SCAN *", "--ignore-case", "--all", "--tsv"});
    EXPECT_EQ(found.code, 0) << Describe(found);
    EXPECT_EQ(found.out.substr(0, found.out.find('\t')), "Scan document") << found.out;
    EXPECT_EQ(std::count(found.out.begin(), found.out.end(), '\n'), 2) << found.out;
    const ToolRun exact = Tool({"find", example, "--name-match", "SCAN *", "--all"});
    EXPECT_EQ(exact.code, 1) << Describe(exact);
    const ToolRun folded = Tool({"find", example, "--name", "copy SETTINGS", "-i", "--tsv"});
    EXPECT_EQ(folded.code, 0) << Describe(folded);
    EXPECT_TRUE(Contains(folded.out, "Copy settings\t12")) << folded.out;
}

// The system's texts with inserts ("Bad EXE format for %1.") name what failed.
TEST(CatalogueMessages, SystemTextsHaveTheirPlaceholdersFilled) {
    for (unsigned long code : {2ul, 3ul, 5ul, 193ul}) {
        const std::string text = catalogue::Win32ErrorText(code, "module.dll");
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
        EXPECT_TRUE(Contains(text, "error " + std::to_string(code))) << text;
    }
    // Where the system has the text at all, it names the file.
    const std::string badFormat = catalogue::Win32ErrorText(193, "module.dll");
    if (badFormat != "error 193") {
        EXPECT_TRUE(Contains(badFormat, "module.dll")) << badFormat;
    }
}

}  // namespace
