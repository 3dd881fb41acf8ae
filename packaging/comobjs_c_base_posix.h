/* The part of the Windows API that the C declarations of the Linux client
 * header are written with: the stand-in run time's types (libcomplat) as a C
 * compiler sees them. Sizes and layouts are those of platform/posix/
 * win_types.h and com_types.h, which the C++ side uses; the package's C
 * client test runs a C client against the module through them. */
#ifndef COMOBJS_C_BASE_H
#define COMOBJS_C_BASE_H

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

#define WINAPI
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define COMOBJS_C_API __attribute__((visibility("default")))

typedef char CHAR;
typedef uint8_t BYTE;
typedef int16_t SHORT;
typedef uint16_t WORD, USHORT;
typedef int32_t LONG, INT, HRESULT, SCODE;
typedef uint32_t ULONG, DWORD, UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int BOOL;
typedef float FLOAT;
typedef double DOUBLE, DATE;
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;
typedef LONG DISPID;
typedef DWORD LCID;
typedef uintptr_t SIZE_T;
typedef char16_t WCHAR, OLECHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef const CHAR* LPCSTR;
typedef CHAR* LPSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef void* LPVOID;
typedef struct HINSTANCE__* HMODULE;

#define TRUE 1
#define FALSE 0
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define CP_ACP 0
#define CP_UTF8 65001

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID* REFGUID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009)
#define DISP_E_BADINDEX ((HRESULT)0x8002000B)

#define CLSCTX_INPROC_SERVER 0x1

enum VARENUM {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
    VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
    VT_ARRAY = 0x2000, VT_BYREF = 0x4000
};

struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct IRecordInfo;
typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct ITypeInfo ITypeInfo; /* used through pointers only */

typedef union CY {
    struct { ULONG Lo; LONG Hi; } s;
    LONGLONG int64;
} CY;

typedef struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        void* byref;
        INT intVal;
        UINT uintVal;
        ULONG ulVal;
        struct { void* pvRecord; struct IRecordInfo* pRecInfo; } rec;
    } u;
} VARIANT;
typedef VARIANT VARIANTARG;
#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->u.lVal)
#define V_BSTR(v) ((v)->u.bstrVal)
#define V_DISPATCH(v) ((v)->u.pdispVal)
#define V_UNKNOWN(v) ((v)->u.punkVal)
#define V_BOOL(v) ((v)->u.boolVal)

typedef struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct EXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

typedef struct IUnknownVtbl {
    HRESULT (STDMETHODCALLTYPE* QueryInterface)(IUnknown* This, REFIID riid, void** ppv);
    ULONG (STDMETHODCALLTYPE* AddRef)(IUnknown* This);
    ULONG (STDMETHODCALLTYPE* Release)(IUnknown* This);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

typedef struct IDispatchVtbl {
    HRESULT (STDMETHODCALLTYPE* QueryInterface)(IDispatch* This, REFIID riid, void** ppv);
    ULONG (STDMETHODCALLTYPE* AddRef)(IDispatch* This);
    ULONG (STDMETHODCALLTYPE* Release)(IDispatch* This);
    HRESULT (STDMETHODCALLTYPE* GetTypeInfoCount)(IDispatch* This, UINT* pctinfo);
    HRESULT (STDMETHODCALLTYPE* GetTypeInfo)(IDispatch* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    HRESULT (STDMETHODCALLTYPE* GetIDsOfNames)(IDispatch* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                               LCID lcid, DISPID* rgDispId);
    HRESULT (STDMETHODCALLTYPE* Invoke)(IDispatch* This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                        UINT* puArgErr);
} IDispatchVtbl;
struct IDispatch {
    const IDispatchVtbl* lpVtbl;
};

typedef struct IClassFactory IClassFactory;
typedef struct IClassFactoryVtbl {
    HRESULT (STDMETHODCALLTYPE* QueryInterface)(IClassFactory* This, REFIID riid, void** ppv);
    ULONG (STDMETHODCALLTYPE* AddRef)(IClassFactory* This);
    ULONG (STDMETHODCALLTYPE* Release)(IClassFactory* This);
    HRESULT (STDMETHODCALLTYPE* CreateInstance)(IClassFactory* This, IUnknown* outer, REFIID riid, void** ppv);
    HRESULT (STDMETHODCALLTYPE* LockServer)(IClassFactory* This, BOOL lock);
} IClassFactoryVtbl;
struct IClassFactory {
    const IClassFactoryVtbl* lpVtbl;
};

extern const GUID IID_IUnknown;
extern const GUID IID_IDispatch;
extern const GUID IID_IClassFactory;

/* The run time's functions a client calls (libcomplat). */
COMOBJS_C_API BSTR SysAllocString(const OLECHAR* psz);
COMOBJS_C_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
COMOBJS_C_API UINT SysStringLen(BSTR bstr);
COMOBJS_C_API void SysFreeString(BSTR bstr);
COMOBJS_C_API void VariantInit(VARIANTARG* pvarg);
COMOBJS_C_API HRESULT VariantClear(VARIANTARG* pvarg);
COMOBJS_C_API HRESULT CoInitialize(LPVOID pvReserved);
COMOBJS_C_API void CoUninitialize(void);
COMOBJS_C_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                       LPVOID* ppv);
COMOBJS_C_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
COMOBJS_C_API BOOL FreeLibrary(HMODULE hLibModule);
COMOBJS_C_API void* GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
COMOBJS_C_API INT MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, INT cbMultiByte,
                                      LPWSTR lpWideCharStr, INT cchWideChar);
COMOBJS_C_API INT WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, INT cchWideChar,
                                      LPSTR lpMultiByteStr, INT cbMultiByte, LPCSTR lpDefaultChar,
                                      BOOL* lpUsedDefaultChar);

#endif
