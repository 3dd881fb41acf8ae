// A scope in which INI writes are collected and written once at its end.
//
//     ProfileScope scope;
//     ... many ProfileGetString / ProfileWriteString calls ...
//     HRESULT hr = scope.Commit();
//
// Inside it the thread's profile calls are answered from memory and the
// changed files are written when the outermost scope of the thread commits,
// each in one atomic replace (see platform/profile_api.h for where the
// system's own functions answer instead).
#pragma once

#include "platform/profile_api.h"
#include "platform/profile_scope_serial.h"
#include "platform/windows_api.h"

class ProfileScope {
public:
    ProfileScope() noexcept {
        ProfileScopeEnter();
        platform::ProfileScopeSerialEnter();
    }
    ~ProfileScope() { Commit(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    // S_OK, or HRESULT_FROM_WIN32 of the first failed write. Later calls
    // return the same result without doing anything.
    HRESULT Commit() noexcept {
        if (!committed_) {
            committed_ = true;
            platform::ProfileScopeSerialLeave();
            const DWORD error = ProfileScopeLeave();
            result_ = error ? HRESULT_FROM_WIN32(error) : S_OK;
        }
        return result_;
    }

private:
    bool committed_ = false;
    HRESULT result_ = S_OK;
};
