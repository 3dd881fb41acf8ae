// A scope in which INI writes are collected and written once at its end.
//
//     ProfileScope scope;
//     ... many GetPrivateProfileStringA / WritePrivateProfileStringA calls ...
//     HRESULT hr = scope.Commit();
//
// On Windows the profile functions of the system write through at once and
// the scope does nothing. Elsewhere it opens a scope of the stand-in profile
// functions: reads inside it are answered from memory and the changed files
// are written when the outermost scope of the thread commits.
#pragma once

#include "platform/windows_api.h"

// The one difference between the systems.
#ifdef _WIN32
namespace profile_scope_detail {
inline void Enter() noexcept {}
inline DWORD Leave() noexcept { return 0; }
}  // namespace profile_scope_detail
#else
#include "platform/posix/profile_scope_api.h"
namespace profile_scope_detail {
inline void Enter() noexcept { PlatformProfileScopeEnter(); }
inline DWORD Leave() noexcept { return PlatformProfileScopeLeave(); }
}  // namespace profile_scope_detail
#endif

class ProfileScope {
public:
    ProfileScope() noexcept { profile_scope_detail::Enter(); }
    ~ProfileScope() { Commit(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    // S_OK, or HRESULT_FROM_WIN32 of the first failed write. Later calls
    // return the same result without doing anything.
    HRESULT Commit() noexcept {
        if (!committed_) {
            committed_ = true;
            const DWORD error = profile_scope_detail::Leave();
            result_ = error ? HRESULT_FROM_WIN32(error) : S_OK;
        }
        return result_;
    }

private:
    bool committed_ = false;
    HRESULT result_ = S_OK;
};
