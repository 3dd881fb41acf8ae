#include "runstrings/string_list_cache.h"

#include <cstdint>
#include <new>

#include "kit/hresult.h"
#include "platform/file_names.h"
#include "platform/profile_scope_serial.h"
#include "support/catalogue_format.h"
#include "support/ini_access.h"

namespace comobjs {
namespace {

using catalogue_format::kStringListSection;
using catalogue_format::kStringsFileSection;

// A read that fails for want of memory must not pass for a missing text.
void ReadOrThrow(const char* section, const char* key, const char* file, std::string& value) {
    if (FAILED(ReadProfileText(section, key, file, value))) throw std::bad_alloc();
}

}  // namespace

StringListCache& StringListCache::Instance() noexcept {
    static StringListCache cache;
    return cache;
}

platform::FileStamp StringListCache::Stamp(const char* path) noexcept {
    ++stamps_;
    return platform::GetFileStamp(path);
}

bool StringListCache::IsCurrentFor(const char* iniFile) noexcept {
    if (iniFile_.empty() || !platform::SameFileName(iniFile_.data(), iniFile_.size(), iniFile)) return false;
    const uint64_t scope = platform::ProfileScopeSerial();
    if (scope != 0 && scope == checkedInScope_) return true;
    // Stamps of the files the list was read from, not of the name given now:
    // where names ignore case, the name in other letter case is that file.
    if (Stamp(iniFile_.c_str()) != iniStamp_) return false;
    if (stringsFile_ != iniFile_ && Stamp(stringsFile_.c_str()) != stringsStamp_) return false;
    checkedInScope_ = scope;
    return true;
}

void StringListCache::ForgetLocked() noexcept {
    iniFile_.clear();
    stringsFile_.clear();
    texts_.clear();
    iniStamp_ = platform::FileStamp();
    stringsStamp_ = platform::FileStamp();
    checkedInScope_ = 0;
}

void StringListCache::Rebuild(const char* iniFile) {
    ForgetLocked();
    ++rebuilds_;
    std::string ini = iniFile;
    // Stamps are taken before the reads, so that an edit made while reading
    // shows as a change at the next lookup.
    platform::FileStamp iniStamp = Stamp(ini.c_str());
    std::string fileName;
    ReadOrThrow(kStringListSection, catalogue_format::kStringsFileKey, ini.c_str(), fileName);
    std::string strings = StringsFileFor(ini, fileName);
    platform::FileStamp stringsStamp = strings == ini ? iniStamp : Stamp(strings.c_str());

    std::vector<std::string> texts;
    std::string text;
    for (LONG i = 1; i < INT32_MAX; ++i) {
        const std::string key = catalogue_format::StringKey(i);
        ReadOrThrow(kStringsFileSection, key.c_str(), strings.c_str(), text);
        if (text.empty()) ReadOrThrow(kStringListSection, key.c_str(), ini.c_str(), text);
        if (text.empty()) break;
        texts.push_back(text);
    }

    // Recorded only once complete: a rebuild cut short by lack of memory
    // leaves the cache empty, and the next lookup reads again.
    iniFile_.swap(ini);
    stringsFile_.swap(strings);
    iniStamp_ = iniStamp;
    stringsStamp_ = stringsStamp;
    texts_.swap(texts);
    checkedInScope_ = platform::ProfileScopeSerial();
}

HRESULT StringListCache::Lookup(LONG n, const char* iniFile, std::string& text) noexcept {
    text.clear();
    if (!iniFile || !*iniFile) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    const HRESULT hr = kit::Guard([&] {
        if (!IsCurrentFor(iniFile)) Rebuild(iniFile);
        if (n <= 0 || static_cast<size_t>(n) > texts_.size()) return S_FALSE;
        text = texts_[static_cast<size_t>(n) - 1];
        return S_OK;
    });
    // A rebuild cut short leaves nothing half-made behind.
    if (FAILED(hr)) ForgetLocked();
    return hr;
}

unsigned long StringListCache::RebuildCount() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return rebuilds_;
}

unsigned long StringListCache::StampCount() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return stamps_;
}

void StringListCache::Clear() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    ForgetLocked();
}

}  // namespace comobjs
