// The Windows functions the module and its clients call, as provided by the
// stand-in run time (libcomplat) on systems without Windows. Each behaves as
// its Windows namesake for the uses in this project; differences are noted.
#pragma once

#include "platform/posix/com_types.h"

#define PLATFORM_API EXTERN_C __attribute__((visibility("default")))

// ---- OLE Automation: BSTR (length prefix in bytes, 16-bit characters) ----
PLATFORM_API BSTR SysAllocString(const OLECHAR* psz);
PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
PLATFORM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
PLATFORM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
PLATFORM_API UINT SysStringLen(BSTR bstr);
PLATFORM_API UINT SysStringByteLen(BSTR bstr);
PLATFORM_API void SysFreeString(BSTR bstr);
// Test hook: the number of BSTRs allocated and not yet freed in this process.
PLATFORM_API LONG PlatformBstrLiveCount();

// ---- OLE Automation: VARIANT ----
#define VARIANT_NOVALUEPROP 0x1
#define VARIANT_ALPHABOOL 0x2
PLATFORM_API void VariantInit(VARIANTARG* pvarg);
PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg);
PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
PLATFORM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
PLATFORM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
PLATFORM_API HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
PLATFORM_API HRESULT VarBstrCat(BSTR bstrLeft, BSTR bstrRight, BSTR* pbstrResult);

// ---- Error objects (per thread) ----
PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
PLATFORM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
PLATFORM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// ---- COM run time ----
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_MULTITHREADED 0x0
PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
PLATFORM_API void CoUninitialize();
PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister);
PLATFORM_API HRESULT CoRevokeClassObject(DWORD dwRegister);
PLATFORM_API void CoFreeUnusedLibraries();
PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
PLATFORM_API void CoTaskMemFree(LPVOID pv);
PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
PLATFORM_API INT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, INT cchMax);

// ---- Registry (a file-backed store; see platform/posix/registry.cpp) ----
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002)
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2
PLATFORM_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                  DWORD samDesired, void* lpSecurityAttributes, HKEY* phkResult, LPDWORD lpdwDisposition);
PLATFORM_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
PLATFORM_API LONG RegCloseKey(HKEY hKey);
PLATFORM_API LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
PLATFORM_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
PLATFORM_API LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
PLATFORM_API LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
PLATFORM_API LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
PLATFORM_API LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                LPWSTR lpClass, LPDWORD lpcchClass, void* lpftLastWriteTime);
PLATFORM_API LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// ---- Modules, resources, memory, interlocked counters ----
PLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);
PLATFORM_API void* GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
PLATFORM_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
// Returns the length of string `id` of `hInstance`'s table; with cchBufferMax 0
// stores a read-only pointer to the text in *lpBuffer, as Windows does.
PLATFORM_API INT LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, INT cchBufferMax);
PLATFORM_API INT LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, INT cchBufferMax);
// A module's string table: it exports a data symbol `PlatformStringTable` of
// this type (NUL-terminated texts; ids in any order), which LoadStringW finds
// in the module whose load base is the instance handle.
struct PlatformStringTable {
    UINT count;
    const UINT* ids;
    const char16_t* const* texts;
};
PLATFORM_API const struct PlatformStringTable PlatformStringTable;
PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD dwErrCode);

#define LMEM_FIXED 0x0
#define LMEM_ZEROINIT 0x40
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
PLATFORM_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
PLATFORM_API HLOCAL LocalFree(HLOCAL hMem);
// Test hook: the number of LocalAlloc blocks not yet freed in this process.
PLATFORM_API LONG PlatformLocalLiveCount();

PLATFORM_API LONG InterlockedIncrement(LONG volatile* Addend);
PLATFORM_API LONG InterlockedDecrement(LONG volatile* Addend);

// ---- Narrow and wide text (CP_ACP is Windows-1252 here) ----
#define WC_ERR_INVALID_CHARS 0x80
#define WC_NO_BEST_FIT_CHARS 0x400
#define MB_ERR_INVALID_CHARS 0x8
PLATFORM_API INT MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, INT cbMultiByte,
                                     LPWSTR lpWideCharStr, INT cchWideChar);
PLATFORM_API INT WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, INT cchWideChar,
                                     LPSTR lpMultiByteStr, INT cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
PLATFORM_API UINT GetACP();

// ---- System message texts ----
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
PLATFORM_API DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                  LPSTR lpBuffer, DWORD nSize, void* Arguments);

// ---- Windows (only what the module's window procedure uses) ----
// Indices are byte offsets into the window's extra bytes; GWLP_USERDATA is the
// one negative index kept. On 64-bit hosts GetWindowLongA gives the low 32 bits
// only, as on 64-bit Windows: read pointers with GetWindowLongPtrA.
#define GWLP_USERDATA (-21)
PLATFORM_API LONG GetWindowLongA(HWND hWnd, INT nIndex);
PLATFORM_API LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Stand-in windows for tests: a handle with `extraBytes` zeroed extra bytes.
PLATFORM_API HWND PlatformCreateTestWindow(INT extraBytes);
PLATFORM_API void PlatformDestroyTestWindow(HWND hWnd);
PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND hWnd, INT nIndex, LONG_PTR dwNewLong);
PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND hWnd, INT nIndex);
// Test hook: the number of DefWindowProcA calls so far in this process; when it
// is not 0, the out-pointers that are not null receive the last call's arguments.
PLATFORM_API ULONG PlatformLastDefWindowProcCall(HWND* hWnd, UINT* Msg, WPARAM* wParam, LPARAM* lParam);

// ---- Profile (INI) functions ----
PLATFORM_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                            LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
PLATFORM_API UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
PLATFORM_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
