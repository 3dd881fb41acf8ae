// Several processes on one catalogue file, through the module as clients
// use it: nothing one process saves is lost to another's save, a load sees
// one whole version while others save, and a writer that goes round the
// module (the system's profile functions) is counted: how many of its
// writes are kept, fail visibly or are lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "platform/file_limits.h"

#include "tests/processes/shared_file_fixture.h"

namespace processes_test {
namespace {

constexpr long kSaves = 100;

TEST_F(SharedFileTest, ProcessesSavingTheirOwnCollectionsEachEndAtTheirLastSave) {
    const std::string file = folder_.Path("catalogue.ini");
    std::vector<Job> writers;
    for (int w = 1; w <= 4; ++w) {
        const std::string n = std::to_string(w);
        writers.push_back(Saver("writer" + n, file, "P" + n, "W" + n, kSaves));
    }
    const std::vector<Report> reports = Run(writers);
    for (int w = 1; w <= 4; ++w) {
        ExpectNoFailedSave(reports[w - 1], kSaves);
        const std::string n = std::to_string(w);
        EXPECT_EQ(LoadedVersion(file, "P" + n), VersionName("W" + n, kSaves)) << "collection P" << n;
    }
}

// Also: the writers' saves never fail for the readers (on Windows a reader
// that holds the file open must not make the replace fail).
TEST_F(SharedFileTest, ProcessesSavingOneCollectionWhileOthersLoadSeeWholeVersions) {
    const std::string file = folder_.Path("catalogue.ini");
    SaveVersion(file, "Shared", "W0", 0);
    const std::vector<Report> reports =
        Run({Saver("writer1", file, "Shared", "W1", kSaves), Saver("writer2", file, "Shared", "W2", kSaves)},
            {Loader("loader1", file, "Shared"), Loader("loader2", file, "Shared"), Loader("loader3", file, "Shared")});
    ExpectNoFailedSave(reports[0], kSaves);
    ExpectNoFailedSave(reports[1], kSaves);
    for (size_t k = 2; k < reports.size(); ++k) {
        const Report& r = reports[k];
        EXPECT_GT(r.Number("loads"), 0) << r.label;
        EXPECT_EQ(r.Number("failed"), 0) << r.label << ": first " << r.Text("first_failure");
        EXPECT_EQ(r.Number("torn"), 0) << r.label << ": first " << r.Text("first_torn");
        std::cout << r.label << ": " << r.Number("loads") << " loads\n";
    }
    const std::string last = LoadedVersion(file, "Shared");
    EXPECT_TRUE(last == VersionName("W1", kSaves) || last == VersionName("W2", kSaves))
        << "the file ends as " << last << ", not as one writer's last save";
}

// The profile functions of the system write the file beside the module's
// saves. What becomes of their writes is measured and printed; a write
// reported done and then missing is lost silently.
TEST_F(SharedFileTest, ProfileWriterInAnotherProcessDuringCommitsIsCounted) {
    const std::string file = folder_.Path("catalogue.ini");
    SaveVersion(file, "Module", "M", 0);
    const std::vector<Report> reports = Run(
        {Saver("module_writer", file, "Module", "M", kSaves), {"profile_writer", {"profile-writer", file, "Direct",
                                                                                  std::to_string(kSaves)}}});
    ExpectNoFailedSave(reports[0], kSaves);
    EXPECT_EQ(LoadedVersion(file, "Module"), VersionName("M", kSaves));

    const Report& direct = reports[1];
    std::istringstream written(direct.Text("reported_written"));
    long reported = 0, kept = 0;
    for (std::string key; written >> key; ++reported) {
        char value[32] = "";
        GetPrivateProfileStringA("Direct", key.c_str(), "", value, sizeof value, file.c_str());
        if (value == "v" + key.substr(1)) ++kept;
    }
    const long lost = reported - kept;
    std::cout << "profile writer: " << direct.Number("writes") << " writes, " << kept << " kept, "
              << direct.Number("failed") << " failed visibly (first: " << direct.Text("first_failure") << "), " << lost
              << " lost\n";
    RecordProperty("profile_writes_kept", std::to_string(kept));
    RecordProperty("profile_writes_failed", std::to_string(direct.Number("failed")));
    RecordProperty("profile_writes_lost", std::to_string(lost));
    EXPECT_EQ(reported + direct.Number("failed"), kSaves);
    // Through the commit lock nothing can be lost; round it, a write in
    // place between a commit's check and its rename still can be.
    if (kProfileFunctionsTakeTheCommitLock) {
        EXPECT_EQ(lost, 0);
    }
}

// A catalogue the caller may not read is not an empty one: loading it
// fails, so that a program that loads, changes and saves does not write an
// empty collection over it. A missing file still loads as empty.
TEST_F(SharedFileTest, UnreadableCatalogueFailsToLoadAndStaysAsItWas) {
    const std::string file = folder_.Path("catalogue.ini");
    SaveVersion(file, "Kept", "K", 2);
    const std::string before = comobjs_test::TempFolder::Read(file);
    std::vector<Report> reports;
    DWORD error = ERROR_SUCCESS;
    {
        std::string why;
        const auto denial = DenyReading(file, &why);
        if (!denial) GTEST_SKIP() << why;
        error = denial->error;
        reports = Run({{"unreadable", {"load-once", file, "Kept"}, denial->launch},
                       {"missing", {"load-once", folder_.Path("missing.ini"), "Kept"}, denial->launch}});
    }
    EXPECT_EQ(reports[0].Text("load"), Hex(HRESULT_FROM_WIN32(error)));
    EXPECT_EQ(reports[0].Text("save"), "") << "a failed load was saved back";
    EXPECT_EQ(comobjs_test::TempFolder::Read(file), before);
    EXPECT_EQ(LoadedVersion(file, "Kept"), VersionName("K", 2));
    EXPECT_EQ(reports[1].Text("load"), Hex(S_OK));
    EXPECT_EQ(reports[1].Number("count"), 0);
}

// A catalogue over the size limit is refused before it is read: a clear
// error, and the memory of a process that read nothing of it.
TEST_F(SharedFileTest, CatalogueOverTheSizeLimitIsRefusedWithinBoundedMemory) {
    const std::string file = folder_.Path("huge.ini");
    const uint64_t size = platform::kMaxTextFileBytes + 1;
    std::ofstream(file) << "[Huge.RunStrings]\r\nCount=1\r\n";
    std::filesystem::resize_file(file, size);  // sparse: no disk is spent
    const std::vector<Report> reports = Run({{"loader", {"load-once", file, "Huge"}}});
    EXPECT_EQ(reports[0].Text("load"), Hex(HRESULT_FROM_WIN32(platform::kErrorFileTooLarge)));
    const long long peakMiB = reports[0].Number("peak_bytes") >> 20;
    std::cout << "a load of a file of " << (size >> 20) << " MiB peaks at " << peakMiB << " MiB\n";
    EXPECT_LT(peakMiB, 128);
    EXPECT_EQ(std::filesystem::file_size(file), size);
}

}  // namespace
}  // namespace processes_test
