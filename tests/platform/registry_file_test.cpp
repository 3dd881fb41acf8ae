// The stand-in registry's file: what is written, that it is re-read when
// another process changes it, and what a failed write leaves behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_limits.h"
#include "platform/profile/profile_file_system.h"
#include "platform/windows_api.h"
#include "tests/platform/registry_scratch.h"

namespace {

using Registry = platform_test::RegistryScratch;

// The registry this run was started with, read before any test changed it.
const std::string kRunRegistry = [] {
    // Runs during static initialisation, ahead of main and so ahead of the first test. getenv
    // returns null for an unset variable, and a std::string must not be built from null, so a
    // marker text stands in. The text is copied because a later setenv may invalidate the pointer.
    const char* set = std::getenv("COMOBJS_REGISTRY");
    return std::string(set ? set : "(unset)");
}();

// In whatever order the tests run, a scratch registry is gone again
// afterwards: later tests see the registry the run was given.
TEST(RegistryOfTheRun, StaysAfterScratchRegistries) {
    // Uses the same marker as kRunRegistry, so unset before and unset now compare equal. A
    // variable left behind as an empty string would differ from the marker.
    const char* now = std::getenv("COMOBJS_REGISTRY");
    EXPECT_EQ(std::string(now ? now : "(unset)"), kRunRegistry);
}

// Stores text with its terminator. The size is in bytes: u"mine" gives (4 + 1) * 2 = 10. A null
// name sets the key's default value. A failed ASSERT_EQ leaves only this helper, and the calling
// test goes on.
void SetText(HKEY key, const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * 2)),
              ERROR_SUCCESS);
}

// Opens the key by path, reads one value and closes the key again. A failure gives an empty text,
// so pass rc where a missing key or value must be told from an empty one. The buffer takes 512
// units including the terminator.
std::u16string GetText(HKEY root, const char16_t* path, const char16_t* name, LONG* rc = nullptr) {
    HKEY key;
    LONG r = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    std::u16string text;
    if (r == ERROR_SUCCESS) {
        char16_t buffer[512];
        DWORD bytes = sizeof buffer;
        r = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
        // Drops the terminator: u"mine" comes back as 10 bytes, and 10 / 2 - 1 = 4 units. Without
        // the test for zero, an empty value would compute 0 - 1 in unsigned arithmetic and ask for
        // a huge length.
        if (r == ERROR_SUCCESS) text.assign(buffer, bytes / 2 ? bytes / 2 - 1 : 0);
        RegCloseKey(key);
    }
    if (rc) *rc = r;
    return text;
}

// Creates or opens the key, including missing parents, and hands the open handle to the caller,
// who must close it. EXPECT_EQ is used because ASSERT_EQ cannot return from a function with a
// result; after a failure the returned handle is null.
HKEY CreateKey(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
}

TEST_F(Registry, WritesReadableSections) {
    // The key is created below HKEY_CLASSES_ROOT, but the file must name its real place,
    // HKEY_LOCAL_MACHINE\Software\Classes, as the headings checked below show.
    HKEY key = CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{697F4201-0494-11d6-A2B0-0060B0FBD872}\\InprocServer32");
    SetText(key, nullptr, u"/opt/comobjs/libcomobjs.so");
    SetText(key, u"ThreadingModel", u"Apartment");
    RegCloseKey(key);
    // No value is set here, so only the key's own heading can carry it into the file.
    RegCloseKey(CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{697F4201-0494-11d6-A2B0-0060B0FBD872}\\Programmable"));
    std::string text = FileText();
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{697F4201-0494-11d6-A2B0-0060B0FBD872}"
                        "\\InprocServer32]\n@=\"/opt/comobjs/libcomobjs.so\"\n\"ThreadingModel\"=\"Apartment\"\n"),
              std::string::npos)
        << text;
    // An empty key is kept; the keys above it are implied.
    EXPECT_NE(text.find("\\Programmable]\n"), std::string::npos) << text;
    // The closing bracket is part of the search. Without it the text would also match the longer
    // headings of the subkeys, which do belong in the file.
    EXPECT_EQ(text.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID]"), std::string::npos) << text;
}

TEST_F(Registry, ReadsAHandWrittenFile) {
    // Mixes forms a person or another tool may leave: a comment line, CRLF beside LF, spaces
    // around the equals sign, a percent escape in a heading, and one character both as an escape
    // and as raw UTF-8. The damaged line comes last and must not cost the values before it.
    ReplaceFile(
        "; written by hand\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Brakt.RunString.1\\CLSID]\r\n"
        "@ = \"{B97E9079-53EB-4895-9441-8DD4181772B9}\"\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Odd%25Name]\n"
        "\"quote\\\"d\"=\"line\\nbreak \\\\ back \\u00e9 \xC3\xA9\"\n"
        "\"bytes\"=hex(3):00,ff,10\n"
        "this line is damaged and skipped\n");
    EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, u"Brakt.RunString.1\\CLSID", nullptr),
              u"{B97E9079-53EB-4895-9441-8DD4181772B9}");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, u"Software\\Odd%Name", u"quote\"d"), u"line\nbreak \\ back \u00e9 \u00e9");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Odd%Name", 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE data[8];
    DWORD bytes = sizeof data, type = 0;
    // The 3 in hex(3) is the number of the type REG_BINARY. The pairs 00,ff,10 give three bytes,
    // so data[1] is 0xFF.
    ASSERT_EQ(RegQueryValueExW(key, u"bytes", nullptr, &type, data, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(data[1], 0xFF);
    RegCloseKey(key);
}

TEST_F(Registry, AwkwardTextsSurviveTheFile) {
    // Each text strains a line-based, quoted UTF-8 file in its own way: quotes and backslashes
    // need escaping, a raw line break would end the entry, and a lone surrogate has no valid UTF-8
    // form.
    const std::u16string texts[] = {
        u"quotes \" and \\ backslashes",
        u"line\r\nbreaks\tand tabs",
        std::u16string(u"lone \xD800 surrogate"),
        u"\u00C4\u00D6\u00DC \u20AC \U0001F600",
        u"",
    };
    // The name must survive inside a section heading, where ] closes the heading and % begins an
    // escape.
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Name with ] and % and \u00E9");
    for (size_t k = 0; k < std::size(texts); ++k) {
        // Names the values v0 to v4. Adding k to the digit zero works only up to 9, so a longer
        // table needs another scheme.
        std::u16string name = u"v" + std::u16string(1, char16_t(u'0' + k));
        SetText(key, name.c_str(), texts[k]);
    }
    // A value with an embedded NUL is not a plain string: it is kept as bytes.
    const char16_t withNul[] = u"a\0b";
    ASSERT_EQ(RegSetValueExW(key, u"nul", 0, REG_SZ, reinterpret_cast<const BYTE*>(withNul), sizeof withNul),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Reading through a different file and back forces a fresh parse.
    std::string saved = file_;
    // This file does not exist, so the key cannot be found in it.
    setenv("COMOBJS_REGISTRY", (folder_ + "/other.txt").c_str(), 1);
    LONG rc;
    GetText(HKEY_CURRENT_USER, u"Software\\Name with ] and % and \u00E9", u"v0", &rc);
    // Shows that the switch took effect. If the first file's keys were still served here, the
    // reads below would prove only what is held in memory, not what the file holds.
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    setenv("COMOBJS_REGISTRY", saved.c_str(), 1);
    for (size_t k = 0; k < std::size(texts); ++k) {
        std::u16string name = u"v" + std::u16string(1, char16_t(u'0' + k));
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, u"Software\\Name with ] and % and \u00E9", name.c_str()), texts[k]) << k;
    }
    // Read raw so that the byte count is compared too: sizeof withNul is 4 units, 8 bytes, while a
    // text cut at its first NUL would come back shorter.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Name with ] and % and \u00E9", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char16_t out[8];
    DWORD bytes = sizeof out;
    ASSERT_EQ(RegQueryValueExW(key, u"nul", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, sizeof withNul);
    EXPECT_EQ(std::memcmp(out, withNul, sizeof withNul), 0);
    RegCloseKey(key);
}

TEST_F(Registry, SeesChangesMadeByAnotherProcess) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Shared");
    SetText(key, u"v", u"mine");
    RegCloseKey(key);
    // This read also puts whatever is kept in memory in place before the file is swapped, so the
    // next read must notice the change.
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, u"Software\\Shared", u"v"), u"mine");
    ReplaceFile("[HKEY_CURRENT_USER\\Software\\Shared]\n\"v\"=\"theirs\"\n");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, u"Software\\Shared", u"v"), u"theirs");
    // A write starts from the file as it is now, so their change is not lost.
    key = CreateKey(HKEY_CURRENT_USER, u"Software\\Shared");
    SetText(key, u"w", u"added");
    RegCloseKey(key);
    std::string text = FileText();
    EXPECT_NE(text.find("\"v\"=\"theirs\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"w\"=\"added\""), std::string::npos) << text;
}

TEST_F(Registry, ReplacesTheFileWhole) {
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"Software\\A"));
    struct stat before, after;
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"Software\\B"));
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the old one's place
    // Nothing but the file is left in the folder: no scratch file, and the
    // commit lock's file goes with its holder.
    std::vector<std::string> names;
    DIR* dir = opendir((folder_ + "/sub").c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry.txt"}));
}

TEST_F(Registry, DeletionsReachTheFile) {
    HKEY key = CreateKey(HKEY_CLASSES_ROOT, u"Brakt.RunStrings.1\\CLSID");
    SetText(key, nullptr, u"{A577C78B-2724-4C2B-BDE3-EBF239F06B84}");
    RegCloseKey(key);
    // The key still has the subkey CLSID, and RegDeleteKeyW refuses a key with subkeys. The next
    // line checks that the refusal left the file alone; RegDeleteTreeW then takes the whole
    // branch.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Brakt.RunStrings.1"), ERROR_ACCESS_DENIED);
    EXPECT_NE(FileText().find("Brakt.RunStrings.1"), std::string::npos);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Brakt.RunStrings.1"), ERROR_SUCCESS);
    EXPECT_EQ(FileText().find("Brakt.RunStrings.1"), std::string::npos) << FileText();
    // The predefined keys themselves cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Classes"), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, FailedWriteChangesNothing) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Kept");
    RegCloseKey(key);
    // A folder in the path that is a regular file: the write cannot happen.
    std::string blocked = folder_ + "/file";
    // The temporary stream closes at the end of the statement, so the regular file exists before
    // the path below runs through it.
    std::ofstream(blocked) << "x";
    std::string saved = file_;
    setenv("COMOBJS_REGISTRY", (blocked + "/registry.txt").c_str(), 1);
    // Clears the closed handle left from above, so that the null check after the failed call shows
    // that no handle was handed out.
    key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // The key must not live on in memory either: what could not be written must not be readable.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    setenv("COMOBJS_REGISTRY", saved.c_str(), 1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Four threads create ten keys each, named k00 to k39 without overlap. As each write replaces the
// whole file, two writers starting from the same contents would drop one key, and the count would
// fall below 40.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int k = 0; k < 10; ++k) {
                std::u16string path = u"Software\\Many\\k" + std::u16string(1, char16_t(u'0' + t)) +
                                      std::u16string(1, char16_t(u'0' + k));
                RegCloseKey(CreateKey(HKEY_CURRENT_USER, path.c_str()));
            }
        });
    }
    for (auto& t : threads) t.join();
    HKEY many;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Many", 0, KEY_READ, &many), ERROR_SUCCESS);
    DWORD count = 0;
    char16_t name[16];
    for (;; ++count) {
        // The length goes in as the buffer's size and comes back as the name's length, so it is
        // reset on each pass. Left at 3 after k00, it would leave no room for the next name and
        // its terminator, and the loop would stop early.
        DWORD cch = 16;
        if (RegEnumKeyExW(many, count, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
    EXPECT_EQ(count, 40u);
    RegCloseKey(many);
}

TEST_F(Registry, BadHandlesAndPaths) {
    HKEY key = nullptr;
    // This value was never handed out by an open or create call, so both opening below it and
    // closing it must be refused.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234567), u"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234567)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    // Two backslashes in a row leave an empty key name between them; the call above has its empty
    // name at the front.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\\\x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// A registry file that is there but cannot be read is not an empty
// registry: reads fail with its error (never hanging on a FIFO, never
// reading a device or an oversized file into memory), and a change, which
// would write the rest of the registry away, is refused and leaves it.
TEST_F(Registry, FilesThatCannotBeReadFailTheCallsAndStayAsTheyAre) {
    struct Case {
        const char* name;
        bool (*make)(const std::string& file);  // false: cannot be made here
        LONG error;
        bool changes;  // whether a change is tried (none on a device)
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& f) { return mkfifo(f.c_str(), 0644) == 0; }, ERROR_ACCESS_DENIED, true},
        {"a link to /dev/zero", [](const std::string& f) { return symlink("/dev/zero", f.c_str()) == 0; },
         ERROR_ACCESS_DENIED, false},
        {"a file over the size limit",
         [](const std::string& f) {
             const int fd = open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             const bool made = fd >= 0 && ftruncate(fd, off_t(platform::kMaxTextFileBytes + 1)) == 0;
             if (fd >= 0) close(fd);
             return made;
         },
         LONG(platform::kErrorFileTooLarge), true},
        {"a file its reader may not read",
         [](const std::string& f) {
             // Root reads it anyway.
             return geteuid() != 0 && (std::ofstream(f) << "[HKEY_CURRENT_USER\\Software\\A]\n").good() &&
                    chmod(f.c_str(), 0) == 0;
         },
         ERROR_ACCESS_DENIED, true},
    };
    mkdir((folder_ + "/sub").c_str(), 0755);
    for (const Case& c : cases) {
        unlink(file_.c_str());
        if (!c.make(file_)) continue;
        struct stat before;
        ASSERT_EQ(lstat(file_.c_str(), &before), 0) << c.name;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), c.error) << c.name;
        if (c.changes) {
            EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &key, nullptr),
                      c.error)
                << c.name;
        }
        struct stat after;
        ASSERT_EQ(lstat(file_.c_str(), &after), 0) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name << " was replaced";
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
        chmod(file_.c_str(), 0644);
    }
    unlink(file_.c_str());
    // A readable file again: the registry works again.
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"Software\\After"));
}

// A program that does not take the commit lock (an editor) replaces the
// file between a change's read and its rename: the change is made again on
// the new file, and both are kept.
TEST_F(Registry, AFileReplacedBeforeTheRenameIsReadAgainAndKeepsBothChanges) {
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"Software\\Mine"));
    struct Edit {
        std::function<void()> replace;
        int checks = 0;
    } edit{[this] { 
        ReplaceFile("[HKEY_CURRENT_USER\\Software\\Mine]\n[HKEY_CURRENT_USER\\Software\\Theirs]\n\"v\"=\"edited\"\n");
    }};
    profile::detail::SetReplaceFaultHookForTesting(
        [](const char* step, void* context) -> uint32_t {
            auto* e = static_cast<Edit*>(context);
            if (std::string(step) == "check" && e->checks++ == 0) e->replace();
            return 0;
        },
        &edit);
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Mine");
    SetText(key, u"w", u"added");
    RegCloseKey(key);
    profile::detail::SetReplaceFaultHookForTesting(nullptr, nullptr);
    EXPECT_EQ(edit.checks, 2) << "the change was not made again";
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, u"Software\\Theirs", u"v"), u"edited");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, u"Software\\Mine", u"w"), u"added");
}

}  // namespace
