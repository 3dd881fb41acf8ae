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
// Caching. The engine keeps a parsed copy of each file it uses, checked
// against the file's identity, size and modification time: one stat per call
// outside a scope. Between ScopeEnter and the matching ScopeLeave (per
// thread; nested scopes count, the outermost decides) each file is checked
// once, reads are answered from memory, and writes are collected and written
// once when the outermost scope closes. Pending writes are visible to every
// read of the process. Every write replaces the file atomically (temporary
// file in the same folder, flushed, renamed over the old one, permissions
// kept), so a failed write leaves the file as it was.
//
// Every function is thread-safe and throws nothing.
#pragma once

#include <cstdint>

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
// is kept in memory and its file written by the outermost ScopeLeave.
bool WriteString(const char* section, const char* key, const char* value, const char* file,
                 uint32_t* win32Error) noexcept;

// Opens a write-collecting scope on the calling thread. The thread must
// close it: the writes of a scope left open stay pending until a write of
// the same file outside a scope writes them.
void ScopeEnter() noexcept;
// Closes it. The outermost close writes every file changed in the scope and
// returns 0 or the first Win32 error; an inner close returns 0. A failed
// file keeps its old content and its pending writes are dropped.
uint32_t ScopeLeave() noexcept;

}  // namespace profile
