// A Windows catalogue saved and loaded through the profile engine gives what
// kernel32's profile functions (the engine switched off) give: the same
// bytes on disk and the same values. Wine's kernel32 rewrites the whole file
// on every write (blank lines dropped, blanks around names and values
// trimmed, LF and CR line ends made CRLF), where Windows edits the file in
// place and the engine does as Windows. So where the file saved into was
// not in Wine's own format, the engine's file is compared after Wine has
// rewritten it too, and the lines a save does not change are checked to be
// kept byte for byte; everywhere else the bytes must be the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "tests/windows_profile/catalogue_cases.h"
#include "tests/windows_profile/catalogue_paths.h"
#include "tests/windows_profile/profile_files.h"

namespace windows_profile_test {
namespace {

constexpr uint64_t kSeed = 20240917;
constexpr int kGenerated = 120;

std::string Here(const char* folder, const char* name) { return std::string(folder) + "\\" + name; }

class PathEquivalence : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(UseModuleStrings());
    }

    struct Tally {
        int saves = 0, exact = 0, afterWineRewrite = 0, loads = 0;
    };

    // Loads `source` on both paths (equal values), saves what the engine
    // loaded over `existing` on both paths and compares the files and what
    // each path loads from them.
    void Compare(const std::string& tag, const std::string& source, const std::string& existing, bool existingUtf16,
                 const char* prefix, LONG index, Tally& tally) {
        SCOPED_TRACE(tag);
        const Loaded engine = Load(Path::Engine, source, prefix, index);
        const Loaded system = Load(Path::Kernel32, source, prefix, index);
        ASSERT_EQ(S_OK, engine.hr);
        EXPECT_EQ(engine, system) << "the paths load different values";
        ++tally.loads;

        auto c = NewCollection();
        ASSERT_EQ(S_OK, catalogue_test::IniLoad(c.get(), source, prefix, index));
        const std::string mine = folder_.Path(tag + "-engine.ini");
        const std::string theirs = folder_.Path(tag + "-kernel32.ini");
        const std::string before = FileBytes(existing, existingUtf16);
        if (!existing.empty()) {
            folder_.Write(tag + "-engine.ini", before);
            folder_.Write(tag + "-kernel32.ini", before);
        }
        ASSERT_EQ(S_OK, Save(Path::Engine, c.get(), mine, prefix, index));
        ASSERT_EQ(S_OK, Save(Path::Kernel32, c.get(), theirs, prefix, index));
        ++tally.saves;
        const std::string a = ReadBytes(mine);
        const std::string b = ReadBytes(theirs);
        const std::string scratch = folder_.Path(tag + "-rewrite.ini");
        if (existing.empty() || WineRewrite(before, scratch) == before) {
            EXPECT_EQ(Escape(a), Escape(b)) << "the paths saved different bytes";
            ++tally.exact;
        } else {
            // Wine rewrote the file it saved into (F32); the engine kept it as
            // Windows does.
            EXPECT_NE(a, b) << "the switched-off save did not reach kernel32";
            EXPECT_EQ(Escape(WineRewrite(a, scratch)), Escape(b)) << "the saved files differ in content";
            ExpectUnchangedLinesKept(existing, a);
            ++tally.afterWineRewrite;
        }
        const Loaded back = Load(Path::Engine, mine, prefix, index);
        EXPECT_EQ(S_OK, back.hr);
        EXPECT_EQ(back, Load(Path::Kernel32, theirs, prefix, index)) << "the saved files load differently";
        EXPECT_EQ(back, Load(Path::Kernel32, mine, prefix, index)) << "kernel32 loads the engine's file differently";
        tally.loads += 3;
    }

    // Every line of `before` that the save had no business with is in
    // `after`, in the same order: comments, blank lines, other sections and
    // keys the catalogue does not write.
    static void ExpectUnchangedLinesKept(const std::string& before, const std::string& after) {
        static const std::set<std::string> kWritten = {"Name", "Count", "ID", "ModuleID", "Exe", "Params",
                                                       "DisplayTitle", "DisplayMessage", "VuvedID"};
        const std::vector<std::string> out = Lines(NarrowText(after));
        size_t at = 0;
        for (const std::string& line : Lines(before)) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && line[0] != ';' && line[0] != '[' && kWritten.count(line.substr(0, eq)))
                continue;
            while (at < out.size() && out[at] != line) ++at;
            EXPECT_LT(at, out.size()) << "line lost or moved: " << Escape(line) << "\nin:\n" << Escape(NarrowText(after));
            if (at == out.size()) return;
            ++at;
        }
    }

    TempFolder folder_;
};

TEST_F(PathEquivalence, WorkedExamplesAndGoldenFile) {
    Tally tally;
    // The worked example, with its strings file beside it, read as the
    // scanner's and the copier's catalogue (SameAs), and saved into a new file
    // and over itself.
    const std::string examples = folder_.Path("examples");
    CreateDirectoryA(examples.c_str(), nullptr);
    const std::string tools = TempFolder::Read(Here(COMOBJS_EXAMPLE_CATALOGUES, "tools.ini"));
    const std::string texts = TempFolder::Read(Here(COMOBJS_EXAMPLE_CATALOGUES, "texts.ini"));
    ASSERT_FALSE(tools.empty());
    folder_.Write("examples\\tools.ini", tools);
    folder_.Write("examples\\texts.ini", texts);
    folder_.Write("tools.ini", tools);
    folder_.Write("texts.ini", texts);
    const std::string source = examples + "\\tools.ini";
    Compare("tools", source, "", false, "^", -1, tally);
    Compare("tools-copier", source, "", false, "Copier", -1, tally);
    Compare("tools-over-itself", source, tools, false, "^", -1, tally);
    Compare("tools-over-itself-utf16", source, tools, true, "^", -1, tally);

    // The golden file: both paths save exactly it, and both load it alike.
    const std::string golden = catalogue_test::Fixture("catalogue_golden.ini");
    const std::string goldenSource = folder_.Write("golden-source.ini", catalogue_test::Fixture("catalogue_source.ini"));
    Compare("golden", goldenSource, "", false, "^", -1, tally);
    EXPECT_EQ(Escape(golden), Escape(ReadBytes(folder_.Path("golden-engine.ini"))));
    EXPECT_EQ(Escape(golden), Escape(ReadBytes(folder_.Path("golden-kernel32.ini"))));
    for (const char* name : {"catalogue_golden.ini", "scanner_source.ini", "scanner_tools_saved.ini",
                             "written_by_native.ini", "written_by_win32.ini"}) {
        const std::string file = folder_.Write(std::string("fixture-") + name, catalogue_test::Fixture(name));
        Compare(std::string("fixture-") + name, file, catalogue_test::Fixture(name), false, "^", -1, tally);
    }
    std::printf("worked examples and fixtures: %d saves (%d byte for byte, %d after Wine's rewrite), %d loads\n",
                tally.saves, tally.exact, tally.afterWineRewrite, tally.loads);
}

TEST_F(PathEquivalence, GeneratedCatalogues) {
    Tally tally;
    std::map<std::string, int> kinds;
    for (int n = 0; n < kGenerated; ++n) {
        const std::string tag = "g" + std::to_string(n);
        const std::string stringsName = tag + "-strings.ini";
        const CatalogueCase c = GenerateCatalogue(kSeed, n, stringsName);
        if (!c.strings.empty()) folder_.Write(stringsName, c.strings);
        const std::string source = folder_.Write(tag + "-source.ini", FileBytes(c.source, c.sourceUtf16));
        ++kinds[c.sourceUtf16 ? "UTF-16LE source" : "ANSI source"];
        ++kinds[c.existing.empty() ? "new file" : c.existingUtf16 ? "UTF-16LE file" : "ANSI file"];
        if (!c.strings.empty()) ++kinds["strings file"];
        Compare(tag, source, c.existing, c.existingUtf16, c.prefix.c_str(), c.index, tally);
        if (HasFatalFailure()) {
            std::printf("case %d source:\n%s\nexisting:\n%s\n", n, Escape(c.source).c_str(), Escape(c.existing).c_str());
            return;
        }
    }
    std::printf("generated: %d saves (%d byte for byte, %d after Wine's rewrite), %d loads;", tally.saves, tally.exact,
                tally.afterWineRewrite, tally.loads);
    for (const auto& [kind, count] : kinds) std::printf(" %s %d;", kind.c_str(), count);
    std::printf("\n");
    EXPECT_GE(tally.saves, 100);
}

}  // namespace
}  // namespace windows_profile_test
