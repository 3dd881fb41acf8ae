// The INI profile engine: the reader and writer behind the profile functions
// (GetPrivateProfileStringA, GetPrivateProfileIntA, WritePrivateProfileStringA)
// where the system has none. It answers as Windows does:
//
//  - A line whose first non-blank byte is ';' is a comment; ';' later on a
//    line is data. '#' is data. Blanks (0x09-0x0D, 0x1A, 0x20) around names
//    and values are dropped, and one matching pair of outer quotes (" or ')
//    is removed from a value read.
//  - A header is a line starting with '[' that holds a ']'; the name runs to
//    the last ']'. "[x" without ']' is a data line of the section above.
//    Lines before the first header belong to no section; "[]" is section "".
//  - Names match without regard to ASCII case. Only the first of duplicate
//    sections is searched; the first of duplicate keys wins. Blanks around
//    the names asked for are ignored when a value is read or written, not
//    when keys are listed or a key or section is deleted.
//  - Narrow text is bytes (Windows-1252). A file starting with FF FE is
//    UTF-16LE and stays so when written; a UTF-8 byte-order mark is not
//    recognised (its bytes belong to the first line).
//  - A write changes the one line it concerns and keeps every other byte:
//    a changed key becomes "name=value" with its old line end, a new key goes
//    after the last key of its section, a new section at the end of the file
//    ("[name]" and "key=value", no blank line before). New lines take the
//    file's first line end (CRLF in a new file).
//  - No length limit on lines, names or values.
//
// File names. A name without any '\' or '/' lives in "the Windows folder":
// on Windows the system's; elsewhere the folder named by the environment
// variable COMOBJS_WINDOWS_DIR, by default $HOME/.local/share/comobjs/windows
// (created when a write needs it). A null file name means "win.ini" there.
// Other names are used as they stand (POSIX paths on Linux).
//
// Versions and scopes. The engine keeps parsed copies of the files it uses;
// each copy is one committed version of its file and is never changed once
// made, so a reader holds it for as long as it reads. Outside a scope every
// call checks the file (one stat) and reads it again when it changed.
//
// Between ScopeEnter and the matching ScopeLeave (per thread; nested scopes
// count, the outermost decides) each file is checked once, reads are
// answered from the version the scope first saw, and the scope's writes are
// its own: its reads see them, no other thread does. The outermost
// ScopeLeave commits them, file by file, in the order of first write:
// commits to one file are serialised; when the file changed since the scope
// read it (another scope's commit, another process), the scope's writes are
// applied again, in their order, to the newer version, so that concurrent
// saves end as if they had run one after the other, in this process and
// between processes. Every write replaces the file atomically (see
// platform/file_replace.h), so a failed write leaves it as it was. Parsed
// copies stay while their files are unchanged, within one memory budget for
// all of them, the least recently used let go first.
//
// Only regular files are read, up to the size they had when opened and at
// most platform::kMaxTextFileBytes. GetString and GetInt answer with the
// default for a file that cannot be read (a FIFO, a device, no access, too
// large), as kernel32 does; ReadValue and the several-key reads report the
// error, and writes fail with it. A missing file reads as empty everywhere.
// Commits take the commit lock between processes (platform/file_commit_lock.h);
// reads never wait for it.
//
// Every function is thread-safe and throws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/profile_api.h"
#include "platform/windows_api.h"

namespace profile {

// GetPrivateProfileStringA. A null `section` lists the section names, a null
// `key` the key names of `section` (each followed by NUL, then a final NUL);
// a section without keys gives the default. Returns the number of bytes
// placed in `buf` without the final NUL.
// `win32Error`, when given, receives ERROR_FILE_NOT_FOUND when the file is
// missing or unreadable (the default was used), 0 otherwise.
uint32_t GetString(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                   const char* file, uint32_t* win32Error = nullptr) noexcept;

// GetPrivateProfileIntA: optional sign and decimal digits, modulo 2^32;
// text without digits gives 0, a missing key or empty value gives `def`.
uint32_t GetInt(const char* section, const char* key, int32_t def, const char* file,
                uint32_t* win32Error = nullptr) noexcept;

// WritePrivateProfileStringA. A null `value` deletes the key, a null `key`
// the section. On failure returns false and stores the Win32 error code in
// `*win32Error` (when given); on success stores 0. Inside a scope the write
// is kept in memory and its file written by the outermost ScopeLeave; a
// write that runs out of memory part-way takes the scope's earlier writes to
// its file with it, and the file then fails for the rest of the scope (later
// writes to it fail, ScopeLeave reports ERROR_NOT_ENOUGH_MEMORY and leaves it
// as it was).
bool WriteString(const char* section, const char* key, const char* value, const char* file,
                 uint32_t* win32Error) noexcept;

// WriteString(section, keys[i], values[i], file) for each i in turn, with
// one lookup of the file and, for a section the file does not have yet, the
// lines written at once. Stops at the first failure.
bool WriteKeys(const char* section, const char* const* keys, const char* const* values, size_t count,
               const char* file, uint32_t* win32Error) noexcept;

// Opens a write-collecting scope on the calling thread. The thread must
// close it: the writes of a scope left open stay pending until a write of
// the same file outside a scope writes them.
void ScopeEnter() noexcept;
// Closes it. The outermost close writes every file changed in the scope and
// returns 0 or the first Win32 error; an inner close returns 0. A failed
// file keeps its old content and its pending writes are dropped.
uint32_t ScopeLeave() noexcept;

// The value GetString would give with a buffer of any size: true and the
// value when the key has one, false when the default applies. `win32Error`
// receives ERROR_FILE_NOT_FOUND when the file is missing, and the error of
// the read when it exists but cannot be read (access denied, an I/O error,
// not a regular file, over platform::kMaxTextFileBytes): then no default
// applies, the read failed.
bool ReadValue(const char* section, const char* key, const char* file, std::string& value,
               uint32_t* win32Error = nullptr) noexcept;

// Several keys of one section with one lookup of the section: each value
// becomes what ReadValue gives for its key (empty when it has none). Returns
// 0, ERROR_NOT_ENOUGH_MEMORY, or the error of a file that exists but cannot
// be read (the values then read as empty).
uint32_t ReadProfileKeys(const char* section, ProfileKey* keys, size_t count, const char* file) noexcept;
// The same into one block of text: value i of `texts` is what ReadValue
// gives for keys[i] (empty when it has none, or for a null key).
uint32_t ReadProfileKeyTexts(const char* section, const char* const* keys, size_t count, const char* file,
                             ProfileTexts& texts) noexcept;
// The same for the keys of `keys`, whose requests are worked out at the
// first read of a narrow document and kept in it.
uint32_t ReadProfileKeyList(const char* section, ProfileKeyList& keys, const char* file, ProfileTexts& texts) noexcept;

}  // namespace profile
