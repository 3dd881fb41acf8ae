// The catalogue tool run from its command line, as a user runs it: exit
// codes, standard output and standard error, and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/windows_api.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "tests/support/temp_folder.h"
#include "tests/tools/tool_runner.h"

namespace {

using comobjs_test::TempFolder;
using tool_test::ToolRun;

#ifdef _WIN32
// Wine's profile functions read "0x" numbers; Windows' and the stand-in's do not.
constexpr bool kThisSystemReadsHex = true;
#else
constexpr bool kThisSystemReadsHex = false;
#endif

const char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

std::string Fixture(const std::string& name) { return std::string(TOOL_TEST_FIXTURES) + kSeparator + name; }
std::string ExampleCatalogue() { return std::string(TOOL_TEST_EXAMPLES) + kSeparator + "tools.ini"; }

// Every run names the module of this build, so that nothing registered on
// the machine takes part.
ToolRun Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--module", TOOL_TEST_MODULE});
    return tool_test::RunProgram(TOOL_TEST_PROGRAM, args);
}

std::string Describe(const ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

nlohmann::json Json(const ToolRun& run) {
    nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << Describe(run);
    return document;
}

// A catalogue written byte for byte (CRLF line ends, Windows-1252 bytes as given).
std::string WriteCatalogue(const TempFolder& folder, const std::string& name, const std::string& lines) {
    std::string text;
    for (char c : lines) {
        if (c == '\n') text += "\r\n";
        else text += c;
    }
    return folder.Write(name, text);
}

// ---- list ----

TEST(CatalogueList, TableShowsEveryEntryOfTheExampleWithResolvedTexts) {
    ToolRun run = Tool({"list", ExampleCatalogue()});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 6u) << Describe(run);
    EXPECT_EQ(lines[0], "collection Scanner tools: 4 entries");
    EXPECT_EQ(lines[1].rfind("Name", 0), 0u);
    for (const char* column : {"ID", "ModuleID", "VuvedID", "Exe", "Params", "DisplayTitle", "DisplayMessage"}) {
        EXPECT_TRUE(Contains(lines[1], column)) << column;
    }
    // Remark and blanks cut, the quoted ";" kept, @1 taken from texts.ini, 0x20 read as 32.
    EXPECT_TRUE(Contains(lines[2], "Scan document")) << lines[2];
    EXPECT_TRUE(Contains(lines[2], "  7  ")) << lines[2];
    EXPECT_TRUE(Contains(lines[2], "  32  ")) << lines[2];
    EXPECT_TRUE(Contains(lines[2], "C:\\Program Files\\Brakt\\Scan\\scan.exe  ")) << lines[2];
    EXPECT_TRUE(Contains(lines[2], "/source:feeder \"/profile=Office;Colour\"")) << lines[2];
    EXPECT_TRUE(Contains(lines[2], "Scan a document")) << lines[2];
    // Line breaks stored as A4 A6 come back as CR LF and are spelled out.
    EXPECT_TRUE(Contains(lines[3], "on the glass.\\r\\nClose the lid")) << lines[3];
    // The SameAs entry takes every value from its target section.
    EXPECT_TRUE(Contains(lines[4], "Clean scanner glass")) << lines[4];
    EXPECT_TRUE(Contains(lines[4], "Scanner glass \xE2\x80\x93 cleaning")) << lines[4];
    // Windows-1252 text (0x96, 0xAB, 0xBB) reaches the output as UTF-8.
    EXPECT_TRUE(Contains(lines[5], "Copy \xE2\x80\x93 settings")) << lines[5];
    EXPECT_TRUE(Contains(lines[5], "\xC2\xAB" "Office" "\xC2\xBB")) << lines[5];
}

TEST(CatalogueList, JsonHoldsTheValuesTheGettersGive) {
    ToolRun run = Tool({"list", ExampleCatalogue(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    nlohmann::json document = Json(run);
    EXPECT_EQ(document["name"], "Scanner tools");
    ASSERT_EQ(document["entries"].size(), 4u);
    const nlohmann::json& first = document["entries"][0];
    EXPECT_EQ(first["Name"], "Scan document");
    EXPECT_EQ(first["ID"], 7);
    EXPECT_EQ(first["ModuleID"], 32);
    EXPECT_EQ(first["VuvedID"], 0);
    EXPECT_EQ(first["Exe"], "C:\\Program Files\\Brakt\\Scan\\scan.exe");
    EXPECT_EQ(first["Params"], "/source:feeder \"/profile=Office;Colour\"");
    EXPECT_EQ(first["DisplayTitle"], "Scan a document");
    EXPECT_EQ(first["DisplayMessage"], "Put the pages face up in the feeder, then press Start.");
    EXPECT_EQ(document["entries"][1]["DisplayMessage"],
              "Place the photo face down on the glass.\r\nClose the lid, then press Start.");
    EXPECT_EQ(document["entries"][2]["ID"], 21);
    EXPECT_EQ(document["entries"][2]["DisplayMessage"], "Wipe the glass with a dry cloth.\r\nDo not use solvents.");
    EXPECT_EQ(document["entries"][3]["DisplayTitle"], "Copy \xE2\x80\x93 settings");
    EXPECT_EQ(document["entries"][3]["Params"], "");
}

TEST(CatalogueList, PrefixAndIndexChooseTheCollectionSection) {
    TempFolder folder;
    const std::string file = WriteCatalogue(folder, "places.ini",
                                            "[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nName=plain\n"
                                            "[RunStrings:3]\nCount=1\n[RunStrings:3.RunString:0]\nName=index three\n"
                                            "[Device.RunStrings]\nCount=1\n[Device.RunStrings.RunString:0]\nName=device\n"
                                            "[Device.RunStrings:0]\nCount=1\n[Device.RunStrings:0.RunString:0]\nName=device zero\n"
                                            "[.RunStrings]\nCount=1\n[.RunStrings.RunString:0]\nName=empty prefix\n"
                                            "[Copier.RunStrings]\nSameAs=Device.RunStrings\n");
    const struct {
        std::vector<std::string> options;
        const char* name;
    } cases[] = {
        {{}, "plain"},
        {{"--index", "3"}, "index three"},
        {{"--prefix", "Device"}, "device"},
        {{"--prefix", "Device", "--index", "0"}, "device zero"},
        {{"--prefix", ""}, "empty prefix"},
        {{"--prefix", "Copier"}, "device"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"list", file, "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = Tool(args);
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        nlohmann::json document = Json(run);
        ASSERT_EQ(document["entries"].size(), 1u) << c.name;
        EXPECT_EQ(document["entries"][0]["Name"], c.name);
    }
}

TEST(CatalogueList, CobClassLoadsTheSameValues) {
    ToolRun plain = Tool({"list", ExampleCatalogue(), "--json"});
    ToolRun cob = Tool({"list", ExampleCatalogue(), "--json", "--cob"});
    ASSERT_EQ(cob.exitCode, 0) << Describe(cob);
    EXPECT_EQ(Json(plain), Json(cob));
}

TEST(CatalogueList, MissingSectionListsNothingWithANote) {
    TempFolder folder;
    const std::string file = WriteCatalogue(folder, "other.ini", "[Other]\nKey=1\n");
    ToolRun run = Tool({"list", file});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(Lines(run.out)[0], "collection RunStrings: 0 entries");
    EXPECT_TRUE(Contains(run.err, "no section RunStrings")) << run.err;
}

TEST(CatalogueList, FailuresToRunExitWithThree) {
    TempFolder folder;
    const std::string missing = folder.Path("missing.ini");
    ToolRun noFile = Tool({"list", missing});
    EXPECT_EQ(noFile.exitCode, 3) << Describe(noFile);
    EXPECT_TRUE(Contains(noFile.err, "does not exist")) << noFile.err;
    EXPECT_TRUE(noFile.out.empty());

    ToolRun noModule = tool_test::RunProgram(TOOL_TEST_PROGRAM,
                                             {"--module", folder.Path("no-module.dll"), "list", ExampleCatalogue()});
    EXPECT_EQ(noModule.exitCode, 3) << Describe(noModule);
    EXPECT_TRUE(Contains(noModule.err, "cannot load the module")) << noModule.err;
}

// ---- usage ----

TEST(CatalogueUsage, WrongCommandLinesExitWithTwo) {
    const std::string file = ExampleCatalogue();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"list"},
        {"bogus", file},
        {"list", file, "--index", "abc"},
        {"list", file, "--no-such-option"},
        {"find", file},
        {"find", file, "--id", "1", "--name", "x"},
        {"find", file, "--id", "seven"},
        {"import", file},
        {"check"},
    };
    for (const auto& args : cases) {
        ToolRun run = Tool(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(run.exitCode, 2) << shown << "\n" << Describe(run);
        EXPECT_FALSE(run.err.empty()) << shown;
    }
}

TEST(CatalogueUsage, EverySubcommandHasHelpWithTheExitCodes) {
    for (const char* command : {"list", "find", "check", "export", "import"}) {
        ToolRun run = Tool({command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command << "\n" << Describe(run);
        EXPECT_TRUE(Contains(run.out, "Exit codes: 0")) << command << "\n" << run.out;
        EXPECT_TRUE(Contains(run.out, std::string("comobjs-catalogue ") + command)) << run.out;
    }
    ToolRun top = Tool({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_TRUE(Contains(top.out, "3 failure")) << top.out;
}

// ---- find ----

TEST(CatalogueFind, FirstMatchByIdOrName) {
    const struct {
        std::vector<std::string> options;
        int exitCode;
        const char* name;  // expected entry, or null for none
    } cases[] = {
        {{"--id", "8"}, 0, "Scan photo"},
        {{"--id", "21"}, 0, "Clean scanner glass"},
        {{"--id", "999"}, 1, nullptr},
        {{"--id=-3"}, 1, nullptr},
        {{"--name", "Copy settings"}, 0, "Copy settings"},
        {{"--name", "copy settings"}, 1, nullptr},  // case-sensitive
        {{"--name", "Copy"}, 1, nullptr},           // whole names only
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find", ExampleCatalogue(), "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = Tool(args);
        ASSERT_EQ(run.exitCode, c.exitCode) << c.options[0] << "\n" << Describe(run);
        if (!c.name) {
            EXPECT_TRUE(Contains(run.err, "no entry with")) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
            continue;
        }
        nlohmann::json document = Json(run);
        ASSERT_EQ(document["entries"].size(), 1u);
        EXPECT_EQ(document["entries"][0]["Name"], c.name);
    }
}

TEST(CatalogueFind, AllMatchesInListOrder) {
    TempFolder folder;
    const std::string file = WriteCatalogue(folder, "twins.ini",
                                            "[RunStrings]\nCount=4\n"
                                            "[RunStrings.RunString:0]\nName=A\nID=5\n"
                                            "[RunStrings.RunString:1]\nName=B\nID=6\n"
                                            "[RunStrings.RunString:2]\nName=A\nID=7\n"
                                            "[RunStrings.RunString:3]\nName=C\nID=5\n");
    const struct {
        std::vector<std::string> options;
        int exitCode;
        std::vector<std::string> names;
    } cases[] = {
        {{"--id", "5", "--all"}, 0, {"A", "C"}},
        {{"--name", "A", "--all"}, 0, {"A", "A"}},
        {{"--id", "5"}, 0, {"A"}},
        {{"--id", "9", "--all"}, 1, {}},
        {{"--name", "Z", "--all"}, 1, {}},
    };
    for (bool cob : {false, true}) {
        for (const auto& c : cases) {
            std::vector<std::string> args = {"find", file, "--json"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (cob) args.push_back("--cob");
            ToolRun run = Tool(args);
            ASSERT_EQ(run.exitCode, c.exitCode) << c.options[0] << (cob ? " --cob\n" : "\n") << Describe(run);
            if (c.names.empty()) continue;
            nlohmann::json document = Json(run);
            std::vector<std::string> names;
            for (const auto& entry : document["entries"]) names.push_back(entry["Name"]);
            EXPECT_EQ(names, c.names) << c.options[0];
        }
    }
}

TEST(CatalogueFind, TableForAHit) {
    ToolRun run = Tool({"find", ExampleCatalogue(), "--id", "12"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_TRUE(Contains(lines[2], "Copy settings")) << lines[2];
}

// ---- check ----

// The findings without "FILE:LINE: " in front.
std::vector<std::string> Findings(const ToolRun& run, const std::string& file) {
    std::vector<std::string> findings;
    for (const std::string& line : Lines(run.out)) {
        EXPECT_EQ(line.rfind(file + ":", 0), 0u) << line;
        const size_t after = line.find(": ", std::min(line.size(), file.size() + 1));
        findings.push_back(after == std::string::npos ? line : line.substr(after + 2));
    }
    return findings;
}

// The line number of each finding, with the rest as Findings gives it.
std::vector<std::pair<size_t, std::string>> NumberedFindings(const ToolRun& run, const std::string& file) {
    std::vector<std::pair<size_t, std::string>> findings;
    for (const std::string& line : Lines(run.out)) {
        const size_t digits = std::min(line.size(), file.size() + 1);
        const size_t after = line.find(": ", digits);
        if (after == std::string::npos) {
            ADD_FAILURE() << line;
            continue;
        }
        findings.emplace_back(std::stoul(line.substr(digits, after - digits)), line.substr(after + 2));
    }
    return findings;
}

TEST(CatalogueCheck, ExampleCatalogueHasNoFindings) {
    ToolRun run = Tool({"check", ExampleCatalogue(), "--strict"});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(Contains(run.err, "0 errors, 0 warnings")) << run.err;
}

TEST(CatalogueCheck, FindsEveryPlantedProblemAtItsLine) {
    const std::string file = Fixture("problems.ini");
    ToolRun run = Tool({"check", file});
    ASSERT_EQ(run.exitCode, 1) << Describe(run);
    const std::string longSection = "Notes." + std::string(130, 'n');
    // line, "severity: [section] key: " and a part of the message, in file order.
    const std::vector<std::tuple<size_t, std::string, std::string>> expected = {
        {3, "error: [:Strings] FileName: ", "strings file"},
        {4, "warning: [:Strings] 1: ", "the profile functions remove the quotes around the value"},
        {10, "error: [RunStrings] Count: ", "Count is 6, but section \"RunStrings.RunString:5\" does not exist"},
        {15, "warning: [RunStrings.RunString:0] ModuleID: ", "\"abc\" is not a number"},
        {17, "error: [RunStrings.RunString:0] DisplayTitle: ", "\"@9\" stays literal: the string list has 3 texts"},
        {18, "warning: [RunStrings.RunString:0] DisplayMessage: ", "outside double quotes"},
        {19, "warning: [RunStrings.RunString:0] DisplayTitel: ", "not a key of an entry"},
        {22, "error: [RunStrings.RunString:1] SameAs: ", "\"Nowhere\", which does not exist"},
        {25, "error: [RunStrings.RunString:2] SameAs: ", "itself redirects with SameAs"},
        {29, "warning: [RunStrings.RunString:3] ID: ", "ID 5 is also the ID of entry 0"},
        {30, "warning: [RunStrings.RunString:3] Params: ", "1100 bytes long; readers that keep 1023 bytes of a value"},
        {31, "warning: [RunStrings.RunString:3] DisplayTitle: ", "blanks at its start or end"},
        {32, "warning: [RunStrings.RunString:3] DisplayMessage: ", "begins with @1"},
        {37, "warning: [RunStrings.RunString:4] Exe: ", "\"@0\" stays literal: string-list texts are numbered from 1"},
        {53, "warning: [Extra.RunStrings.RunString:1]: ", "beyond the collection's Count (1)"},
        {57, "error: [Spare.RunStrings] Count: ", "missing: the collection loads no entries, but 1 entry section follows it"},
        {64, "warning: [Old.RunStrings.RunString:0]: ", "no collection section \"Old.RunStrings\""},
        {67, "warning: [" + longSection + "]: ", "136 bytes long; readers that keep 127 bytes of a section name"},
    };
    const std::vector<std::pair<size_t, std::string>> findings = NumberedFindings(run, file);
    ASSERT_EQ(findings.size(), expected.size()) << run.out;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [line, where, what] = expected[i];
        EXPECT_EQ(findings[i].first, line) << findings[i].second;
        EXPECT_EQ(findings[i].second.rfind(where, 0), 0u) << findings[i].second;
        EXPECT_TRUE(Contains(findings[i].second, what)) << findings[i].second;
    }
    EXPECT_TRUE(Contains(run.err, "comobjs-catalogue: " + file + ": 6 errors, 12 warnings")) << run.err;
}

// The JSON form: every finding's line is the line of the fixture that holds
// its key (or its section's header).
TEST(CatalogueCheck, JsonFindingsPointAtTheirLines) {
    const std::string file = Fixture("problems.ini");
    ToolRun run = Tool({"check", "--json", file});
    ASSERT_EQ(run.exitCode, 1) << Describe(run);
    nlohmann::json findings = Json(run);
    ASSERT_TRUE(findings.is_array());
    ASSERT_EQ(findings.size(), 18u) << run.out;
    const std::vector<std::string> fixture = Lines(TempFolder::Read(file));
    size_t previous = 0;
    for (const auto& finding : findings) {
        for (const char* member : {"file", "line", "section", "key", "severity", "code", "text"}) {
            ASSERT_TRUE(finding.contains(member)) << member << " in " << finding.dump();
        }
        EXPECT_EQ(finding["file"], file);
        const size_t line = finding["line"];
        ASSERT_GE(line, 1u);
        ASSERT_LE(line, fixture.size());
        EXPECT_GE(line, previous) << "not in file order";
        previous = line;
        const std::string text = fixture[line - 1];
        const std::string key = finding["key"], section = finding["section"];
        // A key that is missing (Count, say) has its section's header line.
        if (key.empty() || text[0] == '[') EXPECT_EQ(text, "[" + section + "]") << finding.dump();
        else EXPECT_EQ(text.rfind(key + "=", 0), 0u) << text << "\n" << finding.dump();
        EXPECT_TRUE(finding["severity"] == "error" || finding["severity"] == "warning");
        EXPECT_FALSE(finding["code"].get<std::string>().empty());
    }
    EXPECT_EQ(findings[2]["code"], "count-entry-missing");
    EXPECT_EQ(findings[2]["section"], "RunStrings");
    EXPECT_EQ(findings[2]["line"], 10);
}

// One small catalogue per kind of finding, with every line the check gives.
TEST(CatalogueCheck, EachProblemOnItsOwn) {
    const struct {
        const char* what;
        std::string ini;  // "\n" becomes CR LF
        std::vector<std::string> options;
        int exitCode;
        std::vector<std::string> findings;
    } cases[] = {
        {"a remark, a quoted semicolon and a hex number are fine",
         "[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nName=A ; remark\nID=7 ; remark\nModuleID=0x20\n"
         "Params=\"a;b\" c\n",
         {}, 0, {}},
        {"no collection section at all", "[Other]\nA=1\n", {}, 1,
         {"error: [RunStrings]: the collection section does not exist: the catalogue loads empty"}},
        {"the collection named by --prefix is missing", "[RunStrings]\nCount=0\n", {"--prefix", "Device"}, 1,
         {"error: [Device.RunStrings]: the collection section does not exist: the catalogue loads empty"}},
        {"Count 3 over two entry sections",
         "[RunStrings]\nCount=3\n[RunStrings.RunString:0]\nID=1\n[RunStrings.RunString:1]\nID=2\n", {}, 1,
         {"error: [RunStrings] Count: Count is 3, but section \"RunStrings.RunString:2\" does not exist: it loads as "
          "an empty entry"}},
        {"Count that is not plain decimal",
         "[RunStrings]\nCount=1 entry\n[RunStrings.RunString:0]\nID=1\n", {}, 0,
         {"warning: [RunStrings] Count: \"1 entry\" is not a plain decimal number; it reads as 1"}},
        {"an entry section with a leading zero",
         "[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nID=1\n[RunStrings.RunString:01]\nID=2\n", {}, 0,
         {"warning: [RunStrings.RunString:01]: never loaded: entry sections are numbered 0, 1, 2 and so on, "
          "without leading zeros"}},
        {"keys beside SameAs",
         "[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nSameAs=T\nName=ignored\n[T]\nName=t\nID=1\n", {}, 0,
         {"warning: [RunStrings.RunString:0] Name: ignored: the section redirects with SameAs, so its own keys are "
          "not read"}},
        {"SameAs naming its own section",
         "[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nSameAs=RunStrings.RunString:0\n", {}, 0,
         {"warning: [RunStrings.RunString:0] SameAs: names its own section"}},
        {"entries beneath a collection that redirects",
         "[Copier.RunStrings]\nSameAs=RunStrings\n[Copier.RunStrings.RunString:0]\nName=x\n"
         "[RunStrings]\nCount=0\n",
         {}, 0,
         {"warning: [Copier.RunStrings.RunString:0]: never loaded: its collection section \"Copier.RunStrings\" "
          "redirects with SameAs, so the entries come from beneath \"RunStrings\""}},
        {"a gap in the string list",
         "[:Strings]\n1=one\n3=three\n[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nID=1\nExe=@3\n", {}, 1,
         {"warning: [:Strings] 3: never read: the string list ends before it, at the missing or empty text 2",
          "error: [RunStrings.RunString:0] Exe: \"@3\" stays literal: the string list has 1 text"}},
        {"string-list keys that are never read",
         "[:Strings]\n0=zero\n1=one\n01=one again\n[RunStrings]\nCount=0\n", {}, 0,
         {"warning: [:Strings] 0: never read: texts are numbered from 1",
          "warning: [:Strings] 01: never read: texts are numbered without leading zeros"}},
        {"a strings file named without a folder",
         "[:Strings]\nFileName=texts.ini\n[RunStrings]\nCount=0\n", {}, 0,
         {"warning: [:Strings] FileName: a bare file name is looked up in the Windows folder, not beside the "
          "catalogue; write .\\texts.ini for a file in the catalogue's folder"}},
        {"numbers with text after them or too many digits",
         "[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nID=7,8\nModuleID=0x123456789\nVuvedID=99999999999\n",
         {}, 0,
         {"warning: [RunStrings.RunString:0] ID: the text after the number is ignored; \"7,8\" reads as 7",
          "warning: [RunStrings.RunString:0] ModuleID: only the first eight hexadecimal digits count",
          "warning: [RunStrings.RunString:0] VuvedID: \"99999999999\" lies outside the signed 32-bit range"}},
        {"a section given twice", "[RunStrings]\nCount=0\n[Other]\nA=1\n[runstrings]\nName=x\n", {}, 0,
         {"warning: [runstrings]: the section appears more than once; readers may take only the first"}},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF; catalogue\n[RunStrings]\nCount=0\n", {}, 0,
         {"warning: the file begins with a UTF-8 byte order mark: Windows does not recognise it and loses the "
          "first line; catalogues are Windows-1252 text (save the file as Windows-1252, for example with: "
          "iconv -f UTF-8 -t WINDOWS-1252 in.ini > out.ini)"}},
        {"a Count in hexadecimal, read differently by different systems",
         "[RunStrings]\nCount=0x2\n[RunStrings.RunString:0]\nID=1\n[RunStrings.RunString:1]\nID=2\n", {}, 1,
         {"error: [RunStrings] Count: \"0x2\" is not a decimal number: Windows reads it as 0, Wine's profile "
         "functions as 2; write Count in plain decimal",
          "warning: [RunStrings.RunString:0]: never loaded: it lies beyond the collection's Count (0)",
          "warning: [RunStrings.RunString:1]: never loaded: it lies beyond the collection's Count (0)"}},
        {"a Count beyond 32 bits", "[RunStrings]\nCount=4294967297\n[RunStrings.RunString:0]\nID=1\n", {}, 1,
         {"error: [RunStrings] Count: \"4294967297\" lies outside the signed 32-bit range: it reads as 1"}},
        {"a Count that is no number", "[RunStrings]\nCount=two\n[RunStrings.RunString:0]\nID=1\n", {}, 1,
         {"error: [RunStrings] Count: \"two\" is not a number: it reads as 0 and the collection loads no entries",
          "warning: [RunStrings.RunString:0]: never loaded: it lies beyond the collection's Count (0)"}},
        {"UTF-8 text in a Windows-1252 file",
         "[RunStrings]\nName=Caf\xC3\xA9\nCount=0\n", {}, 0,
         {"warning: [RunStrings] Name: the line holds UTF-8 text, which is read as Windows-1252 "
          "(\"Name=Caf\xC3\x83\xC2\xA9\"); save the file as Windows-1252, for example with: iconv -f UTF-8 -t "
          "WINDOWS-1252 in.ini > out.ini"}},
        {"Windows-1252 text is no UTF-8", "[RunStrings]\nName=Caf\xE9 \xAB" "x\xBB\nCount=0\n", {}, 0, {}},
        {"quotes the profile functions take away",
         "[RunStrings]\nCount=1\n[RunStrings.RunString:0]\nID=1\nParams=\"a;b\"\nExe='x y'\nName=\"open\n", {}, 0,
         {"warning: [RunStrings.RunString:0] Params: the profile functions remove the quotes around the value: it "
          "reads as \"a;b\"",
          "warning: [RunStrings.RunString:0] Exe: the profile functions remove the quotes around the value: it "
          "reads as \"x y\""}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string file = WriteCatalogue(folder, "cat.ini", c.ini);
        std::vector<std::string> args = {"check", file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << Describe(run);
        EXPECT_EQ(Findings(run, file), c.findings) << c.what;
    }
}

TEST(CatalogueCheck, WarningsAloneFailOnlyWithStrict) {
    TempFolder folder;
    const std::string file = WriteCatalogue(folder, "dup.ini",
                                            "[RunStrings]\nCount=2\n"
                                            "[RunStrings.RunString:0]\nName=A\nID=5\n"
                                            "[RunStrings.RunString:1]\nName=B\nID=5\n");
    ToolRun lenient = Tool({"check", file});
    EXPECT_EQ(lenient.exitCode, 0) << Describe(lenient);
    EXPECT_EQ(Findings(lenient, file),
              std::vector<std::string>{"warning: [RunStrings.RunString:1] ID: ID 5 is also the ID of entry 0 "
                                       "(\"RunStrings.RunString:0\"); IDFind finds only the first"});
    ToolRun strict = Tool({"check", file, "--strict"});
    EXPECT_EQ(strict.exitCode, 1) << Describe(strict);
}

TEST(CatalogueCheck, PrefixLimitsTheCheckToOneCollection) {
    const std::string file = Fixture("problems.ini");
    ToolRun run = Tool({"check", file, "--prefix", "Extra"});
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    for (const std::string& finding : Findings(run, file)) {
        // What belongs to the file as a whole, and the one collection.
        const std::string where = finding.substr(finding.find('[') + 1);
        EXPECT_TRUE(where.rfind("Extra.", 0) == 0 || where.rfind(":Strings]", 0) == 0 ||
                    where.rfind("Notes.", 0) == 0)
            << finding;
    }
    EXPECT_TRUE(Contains(run.out, ":53: warning: [Extra.RunStrings.RunString:1]: never loaded")) << run.out;
}

TEST(CatalogueCheck, SaveAndLoadProblemsOfTextsFromTheStringList) {
    TempFolder folder;
    folder.Write("texts.ini", "[(%s)::Strings]\r\n1=\"\"quoted\"\"\r\n2=line\xA6" "break\r\n");
    const std::string file = WriteCatalogue(folder, "cat.ini",
                                            "[:Strings]\nFileName=.\\texts.ini\n[RunStrings]\nCount=1\n"
                                            "[RunStrings.RunString:0]\nName=A\nID=1\nExe=@1\nParams=@2\n");
    ToolRun run = Tool({"check", file});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "cat.ini:8: warning: [RunStrings.RunString:0] Exe: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "cat.ini:9: warning: [RunStrings.RunString:0] Params: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "which a load turns into a line break")) << run.out;
}

TEST(CatalogueCheck, SeveralFilesAndAMissingOne) {
    TempFolder folder;
    ToolRun run = Tool({"check", ExampleCatalogue(), folder.Path("missing.ini"), Fixture("problems.ini")});
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "missing.ini: the file does not exist")) << run.err;
    EXPECT_TRUE(Contains(run.out, "problems.ini:10: error: [RunStrings] Count:")) << run.out;
}

// ---- export and import ----

TEST(CatalogueExportImport, ImportOfTheExportLoadsTheSameValues) {
    TempFolder folder;
    const std::string json = folder.Path("tools.json");
    ToolRun exported = Tool({"export", ExampleCatalogue(), "-o", json});
    ASSERT_EQ(exported.exitCode, 0) << Describe(exported);
    ToolRun printed = Tool({"export", ExampleCatalogue()});
    ASSERT_EQ(printed.exitCode, 0);
    EXPECT_EQ(TempFolder::Read(json), printed.out);

    const struct {
        std::vector<std::string> place;
        const char* section;
    } cases[] = {
        {{}, "[RunStrings]"},
        {{"--prefix", "Device", "--index", "2"}, "[Device.RunStrings:2]"},
    };
    for (const auto& c : cases) {
        const std::string target = folder.Path("imported.ini");
        std::vector<std::string> args = {"import", json, target};
        args.insert(args.end(), c.place.begin(), c.place.end());
        ToolRun imported = Tool(args);
        ASSERT_EQ(imported.exitCode, 0) << Describe(imported);
        const std::string written = TempFolder::Read(target);
        EXPECT_TRUE(Contains(written, std::string(c.section) + "\r\nName=Scanner tools\r\nCount=4\r\n")) << written;
        // IniSave's forms: decimal numbers, resolved texts, line breaks as A4 A6.
        EXPECT_TRUE(Contains(written, "ModuleID=32\r\n")) << written;
        EXPECT_TRUE(Contains(written, "DisplayTitle=Scan a document\r\n")) << written;
        EXPECT_TRUE(Contains(written, "on the glass.\xA4\xA6" "Close the lid")) << written;
        EXPECT_TRUE(Contains(written, "DisplayTitle=Copy \x96 settings\r\n")) << written;

        std::vector<std::string> list = {"list", target, "--json"};
        list.insert(list.end(), c.place.begin(), c.place.end());
        ToolRun again = Tool(list);
        ASSERT_EQ(again.exitCode, 0) << Describe(again);
        ToolRun values = Tool({"list", ExampleCatalogue(), "--json"});
        EXPECT_EQ(Json(again), Json(values));

        ToolRun check = Tool({"check", target, "--strict"});
        EXPECT_EQ(check.exitCode, 0) << Describe(check);
    }
    // Nothing but the JSON and the last import is left in the folder.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        static_cast<void>(entry);
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST(CatalogueExportImport, TextsWithLineBreaksAndReferencesKeepTheirValues) {
    TempFolder folder;
    const std::string json =
        folder.Write("in.json",
                     R"({"name": "Mixed", "entries": [
                          {"Name": "Two lines", "ID": -3, "ModuleID": 2147483647, "VuvedID": -2147483648,
                           "DisplayMessage": "first\r\nsecond\nthird\rfourth", "Params": "\"quoted; kept\" tail",
                           "Exe": "caf\u00e9.exe"},
                          {"Name": "Reference", "DisplayTitle": "@3"},
                          {}]})");
    const std::string target = folder.Path("mixed.ini");
    ToolRun imported = Tool({"import", json, target});
    ASSERT_EQ(imported.exitCode, 0) << Describe(imported);
    EXPECT_TRUE(Contains(imported.err, "/entries/1/DisplayTitle: the text begins with @3")) << imported.err;
    EXPECT_TRUE(Contains(TempFolder::Read(target), "Exe=caf\xE9.exe\r\n"));

    ToolRun listed = Tool({"list", target, "--json"});
    ASSERT_EQ(listed.exitCode, 0) << Describe(listed);
    nlohmann::json document = Json(listed);
    EXPECT_EQ(document["name"], "Mixed");
    ASSERT_EQ(document["entries"].size(), 3u);
    EXPECT_EQ(document["entries"][0]["DisplayMessage"], "first\r\nsecond\nthird\rfourth");
    EXPECT_EQ(document["entries"][0]["ID"], -3);
    EXPECT_EQ(document["entries"][0]["ModuleID"], 2147483647);
    EXPECT_EQ(document["entries"][0]["VuvedID"], -2147483648LL);
    EXPECT_EQ(document["entries"][0]["Params"], "\"quoted; kept\" tail");
    EXPECT_EQ(document["entries"][0]["Exe"], "caf\xC3\xA9.exe");
    EXPECT_EQ(document["entries"][1]["DisplayTitle"], "@3");
    EXPECT_EQ(document["entries"][2]["Name"], "");
}

TEST(CatalogueExportImport, InvalidInputNamesThePlaceAndWritesNothing) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"entries": [{}, {}, {}, {"ID": "7"}]})", "/entries/3/ID: expected an integer, found string"},
        {R"({"entries": [{"ID": 1.5}]})", "/entries/0/ID: expected an integer, found a number with a fraction"},
        {R"({"entries": [{"VuvedID": 4294967296}]})", "/entries/0/VuvedID: 4294967296 does not fit"},
        {R"({"entries": [{"VuvedID": -2147483649}]})", "/entries/0/VuvedID: -2147483649 does not fit"},
        {R"({"entries": [{"Name": 5}]})", "/entries/0/Name: expected a string, found a number"},
        {R"({"entries": [{"Exe": null}]})", "/entries/0/Exe: expected a string, found null"},
        {R"({"entries": [{"Titel": "x"}]})", "/entries/0/Titel: unknown key"},
        {R"({"entries": [[]]})", "/entries/0: expected an object, found array"},
        {R"({"entries": {}})", "/entries: expected an array, found object"},
        {R"({"name": "x"})", "/entries: missing"},
        {R"({"name": 1, "entries": []})", "/name: expected a string"},
        {R"({"entries": [], "extra": 1})", "/extra: unknown member"},
        {R"([1, 2])", "(document root): expected an object, found array"},
        {R"({"entries": [{"Exe": "run.exe ; remark"}]})", "/entries/0/Exe: the text holds a \";\" outside double quotes"},
        {R"({"entries": [{}, {"Params": " lead"}]})", "/entries/1/Params: the text has blanks at its start or end"},
        {R"({"entries": [{"Params": "'quoted'"}]})", "/entries/0/Params: the text is enclosed in quotes"},
        {R"({"entries": [{"DisplayTitle": "arrow \u2192"}]})", "/entries/0/DisplayTitle: the character U+2192"},
        {R"({"entries": [{"DisplayMessage": "a\u00a4b"}]})", "/entries/0/DisplayMessage: the text holds the character"},
        {R"({"entries": [{"Name": "a\u0000b"}]})", "/entries/0/Name: the text holds a NUL"},
        {R"({"name": "two\nlines", "entries": []})", "/name: the name holds a line break"},
        {R"({"name": "x", "entries": [)", "invalid JSON: parse error at line 1, column 27"},
        {"{\"entries\": [{\"Name\": \"\xFF\"}]}", "invalid JSON: parse error"},
    };
    TempFolder folder;
    const std::string target = folder.Write("keep.ini", "[Keep]\r\nA=1\r\n");
    for (const auto& c : cases) {
        const std::string json = folder.Write("bad.json", c.json);
        ToolRun run = Tool({"import", json, target});
        EXPECT_EQ(run.exitCode, 1) << c.json << "\n" << Describe(run);
        EXPECT_TRUE(Contains(run.err, c.message)) << c.json << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
        EXPECT_EQ(TempFolder::Read(target), "[Keep]\r\nA=1\r\n") << c.json;
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        static_cast<void>(entry);
        ++files;
    }
    EXPECT_EQ(files, 2u) << "scratch files left behind";
}

TEST(CatalogueExportImport, ImportIntoAMissingFolderFails) {
    TempFolder folder;
    const std::string json = folder.Write("in.json", R"({"entries": [{"Name": "A"}]})");
    ToolRun run = Tool({"import", json, folder.Path("no-folder") + kSeparator + "x.ini"});
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "x.ini: cannot write the file: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "(error 3)")) << run.err;
    ToolRun noJson = Tool({"import", folder.Path("none.json"), folder.Path("x.ini")});
    EXPECT_EQ(noJson.exitCode, 3) << Describe(noJson);
}

}  // namespace

namespace {

// ---- import changes only its collection ----

TEST(CatalogueImport, OnlyTheLinesOfChangedValuesChange) {
    TempFolder folder;
    // Several collections, a strings section, comments, an unknown section,
    // a line with LF alone, Windows-1252 bytes and no final line end.
    const std::string before =
        "; Device panel catalogue \x96 edited by hand\r\n"
        "[:Strings]\r\n1=Scan\r\n\r\n"
        "; the copier's own list\r\n"
        "[Copier.RunStrings]\r\nName=Copier\r\nCount=1\r\n\r\n"
        "[Copier.RunStrings.RunString:0]\r\nName=Copy\r\nID=3\r\n\r\n";
    const std::string collection = "[RunStrings]\r\nName=%s\r\nCount=2\r\n; the entries\r\n\r\n"
                                   "[RunStrings.RunString:0]\r\nName=%s\r\nID=%s\r\n\r\n"
                                   "; entry one\r\n[RunStrings.RunString:1]\r\nName=%s\r\n%s";
    auto collectionWith = [&](std::vector<std::string> parts) {
        std::string out;
        size_t k = 0;
        for (size_t i = 0; i < collection.size(); ++i) {
            if (collection.compare(i, 2, "%s") == 0) {
                out += parts[k++];
                ++i;
            } else {
                out += collection[i];
            }
        }
        return out;
    };
    const std::string middle = "\r\n[Vendor]\nColour=\xAB" "blue\xBB\r\n  odd line without equals\r\n\r\n";
    const std::string staleEntry = "[RunStrings.RunString:5]\r\nName=left over from a longer save\r\n\r\n";
    const std::string after = "[RunStrings.RunString:01]\r\nName=not an entry section\r\n\r\n[Tail]\r\nK=v";
    const std::string original = before + collectionWith({"Old", "Old zero", "1", "Old one", ""}) + middle +
                                 staleEntry + after;
    const std::string file = folder.Write("cat.ini", original);
    const std::string json = folder.Write(
        "new.json", R"({"name": "New", "entries": [{"Name": "A", "ID": 7}, {"Name": "B \u2013 two", "ID": 8}]})");

    ToolRun dry = Tool({"import", json, file, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << Describe(dry);
    // The file's own bytes and line ends, for patch.
    EXPECT_TRUE(Contains(dry.out, "-Name=Old zero\r\n+Name=A\r\n")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "+Name=B \x96 two\r\n")) << dry.out;
    EXPECT_EQ(TempFolder::Read(file), original) << "a dry run wrote";

    ToolRun run = Tool({"import", json, file});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // The comments, the stale section and every other byte stay; the missing
    // ID gets a line after the entry's last key.
    EXPECT_EQ(TempFolder::Read(file), before + collectionWith({"New", "A", "7", "B \x96 two", "ID=8\r\n"}) + middle +
                                          staleEntry + after);
}

// ---- every failure gives its reason and exit code ----

TEST(CatalogueFailures, EachClassGivesItsReasonAndExitCode) {
    TempFolder folder;
    const std::string catalogue = WriteCatalogue(folder, "cat.ini", "[RunStrings]\nCount=0\n");
    const std::string json = folder.Write("in.json", R"({"entries": [{"Name": "A"}]})");
    const std::string plainFile = folder.Write("plain.txt", "x");
    std::filesystem::create_directory(folder.Path("sub"));
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> messages;
    } cases[] = {
        {"a missing file", {"list", folder.Path("missing.ini")}, 3, {"missing.ini: the file does not exist"}},
        {"a folder as the catalogue", {"list", folder.Path("sub")}, 3, {"sub: a folder, not a file"}},
        {"a folder to export to", {"export", catalogue, "-o", folder.Path("sub")}, 3, {"sub: a folder, not a file"}},
        {"a folder to check", {"check", folder.Path("sub")}, 3, {"sub: a folder, not a file"}},
        {"a folder to import into", {"import", json, folder.Path("sub")}, 3, {"sub: a folder, not a file"}},
        {"a folder as the JSON", {"import", folder.Path("sub"), catalogue}, 3, {"sub: a folder, not a file"}},
        {"a write below a plain file",
         {"import", json, plainFile + kSeparator + "x.ini"}, 3, {"x.ini: cannot write the file: ", "(error "}},
        {"a module that cannot be loaded", {"--module", folder.Path("none.dll"), "list", catalogue}, 3,
         {"cannot load the module ", kThisSystemReadsHex ? "(error 126)" : "cannot open shared object file"}},
        {"an ID beyond 32 bits", {"find", catalogue, "--id", "4294967296"}, 2,
         {"--id: 4294967296 lies outside the signed 32-bit range (-2147483648 to 2147483647)"}},
        {"an index beyond 32 bits", {"list", catalogue, "--index", "-2147483649"}, 2,
         {"--index: -2147483649 lies outside the signed 32-bit range"}},
        {"both inputs from standard input", {"import", "-", "-"}, 2, {"cannot both be standard input"}},
    };
    for (const auto& c : cases) {
        ToolRun run = c.args[0] == "--module" ? tool_test::RunProgram(TOOL_TEST_PROGRAM, c.args) : Tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << Describe(run);
        EXPECT_EQ(run.err.rfind("comobjs-catalogue: ", 0), 0u) << c.what << "\n" << run.err;
        for (const std::string& message : c.messages) EXPECT_TRUE(Contains(run.err, message)) << c.what << "\n" << run.err;
    }
    EXPECT_EQ(TempFolder::Read(plainFile), "x");
}

TEST(CatalogueFailures, StandardOutputThatRefusesWrites) {
    tool_test::RunOptions unwritable;
    unwritable.unwritableOutput = true;
    ToolRun run = tool_test::RunProgram(TOOL_TEST_PROGRAM, {"--module", TOOL_TEST_MODULE, "list", ExampleCatalogue()},
                                        unwritable);
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "comobjs-catalogue: cannot write to standard output: ")) << run.err;
}

#ifndef _WIN32
TEST(CatalogueFailures, FifoIsRefusedWithoutWaiting) {
    TempFolder folder;
    const std::string fifo = folder.Path("pipe.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ToolRun run = Tool({"check", fifo});
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "pipe.ini: not a regular file (a FIFO, a device or a socket)")) << run.err;
}
#endif

TEST(CatalogueFailures, JsonErrorsShowWhatWasWritten) {
    TempFolder folder;
    const std::string target = folder.Write("keep.ini", "[Keep]\r\nA=1\r\n");
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"entries": [{"Name": "smile \ud83d\ude00"}]})", "/entries/0/Name: the character U+1F600 \"\xF0\x9F\x98\x80\""},
        {R"({"entries": [{"Exe": "arrow \u2192"}]})", "/entries/0/Exe: the character U+2192 \"\xE2\x86\x92\""},
        {R"({"entries": [{"ID": 99999999999}]})", "/entries/0/ID: 99999999999 does not fit"},
    };
    for (const auto& c : cases) {
        ToolRun run = Tool({"import", folder.Write("bad.json", c.json), target});
        EXPECT_EQ(run.exitCode, 1) << c.json << "\n" << Describe(run);
        EXPECT_TRUE(Contains(run.err, c.message)) << c.json << "\n" << run.err;
    }
    EXPECT_EQ(TempFolder::Read(target), "[Keep]\r\nA=1\r\n");
}

// ---- command-line conventions ----

TEST(CatalogueConventions, VersionStandardStreamsTsvAndFindAll) {
    ToolRun version = Tool({"--version"});
    EXPECT_EQ(version.exitCode, 0) << Describe(version);
    EXPECT_EQ(version.out.rfind("comobjs-catalogue " + std::string(TOOL_TEST_VERSION), 0), 0u) << version.out;

    tool_test::RunOptions piped;
    piped.input = "[RunStrings]\r\nName=Piped\r\nCount=1\r\n[RunStrings.RunString:0]\r\nName=A\tB\r\nID=4\r\n";
    ToolRun list = tool_test::RunProgram(TOOL_TEST_PROGRAM, {"--module", TOOL_TEST_MODULE, "list", "-", "--tsv"}, piped);
    EXPECT_EQ(list.exitCode, 0) << Describe(list);
    EXPECT_EQ(list.out, "A\\tB\t4\t0\t0\t\t\t\t\n");

    ToolRun all = Tool({"find", ExampleCatalogue(), "--id", "8", "--all"});
    EXPECT_EQ(all.exitCode, 0) << Describe(all);
    EXPECT_EQ(Lines(all.out)[0], "collection Scanner tools: 1 entry") << all.out;

    for (const char* command : {"list", "import"}) {
        ToolRun help = Tool({command, "--help"});
        EXPECT_TRUE(Contains(help.out, "Examples:")) << help.out;
        EXPECT_TRUE(Contains(help.out, "Global options (before the command): --module FILE")) << help.out;
    }
}

// A catalogue on standard input names its strings file relative to the
// current folder, as a file names it relative to its own.
TEST(CatalogueConventions, StandardInputFindsItsStringsFileInTheCurrentFolder) {
    TempFolder folder;
    folder.Write("texts.ini", "[(%s)::Strings]\r\n1=From the folder\r\n");
    tool_test::RunOptions piped;
    piped.input = "[:Strings]\r\nFileName=.\\texts.ini\r\n[RunStrings]\r\nCount=1\r\n"
                  "[RunStrings.RunString:0]\r\nName=A\r\nDisplayTitle=@1\r\n";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    ToolRun list = tool_test::RunProgram(TOOL_TEST_PROGRAM, {"--module", TOOL_TEST_MODULE, "list", "-", "--tsv"}, piped);
    ToolRun check = tool_test::RunProgram(TOOL_TEST_PROGRAM, {"--module", TOOL_TEST_MODULE, "check", "-"}, piped);
    std::filesystem::current_path(before);
    EXPECT_EQ(list.exitCode, 0) << Describe(list);
    EXPECT_TRUE(Contains(list.out, "\tFrom the folder\t")) << list.out;
    EXPECT_EQ(check.exitCode, 0) << Describe(check);
    EXPECT_TRUE(Contains(check.err, "-: 0 errors, 0 warnings")) << check.err;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        static_cast<void>(entry);
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the copy of standard input was left in the folder";
}

}  // namespace
