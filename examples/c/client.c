/* A C client of the run-string catalogue: loads a catalogue file into a
 * Brakt.RunStrings collection through IOrvexPropStorage, reads it through
 * DIBraktRunStrings2 and, if asked, saves it again. The same source builds
 * on Windows (the header widl makes) and on Linux (the package's C header).
 *
 *   example_c_client CATALOGUE.ini                 the registered classes (CoCreateInstance)
 *   example_c_client CATALOGUE.ini MODULE          MODULE loaded directly (no registration)
 *   example_c_client CATALOGUE.ini MODULE|- OUT    also saves the collection to OUT ("-": registered)
 *
 * File names should be full paths: the module hands them to the profile
 * functions, which look bare names up in the Windows folder. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "comobjs_h.h"

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);

/* An HRESULT as Windows prints it: 8 hexadecimal digits, and what the
 * common cause is where there is one. */
static void PrintFailure(const char* what, HRESULT hr) {
    fprintf(stderr, "%s failed (0x%08lX)", what, (unsigned long)(ULONG)hr);
    if (hr == REGDB_E_CLASSNOTREG) {
        fprintf(stderr, ": the module is not registered for this width"
                        " (regsvr32 comobjs.dll on Windows, comobjs-register on Linux)");
    }
    fprintf(stderr, "\n");
}

/* Narrow text as a BSTR (the module narrows it again with the same code page). */
static BSTR ToBstr(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    OLECHAR* wide;
    BSTR result;
    if (n <= 0) return NULL;
    wide = (OLECHAR*)malloc(sizeof(OLECHAR) * (size_t)n);
    if (!wide) return NULL;
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n);
    result = SysAllocStringLen(wide, (UINT)(n - 1));
    free(wide);
    return result;
}

/* Prints a BSTR as UTF-8. */
static void PrintText(BSTR text) {
    int len = text ? (int)SysStringLen(text) : 0;
    int n = len ? WideCharToMultiByte(CP_UTF8, 0, text, len, NULL, 0, NULL, NULL) : 0;
    char* out;
    if (n <= 0) return;
    out = (char*)malloc((size_t)n);
    if (!out) return;
    WideCharToMultiByte(CP_UTF8, 0, text, len, out, n, NULL, NULL);
    fwrite(out, 1, (size_t)n, stdout);
    free(out);
}

static void PrintEntry(const char* label, IDispatch* dispatch) {
    DIBraktRunString3* entry = NULL;
    BSTR name = NULL;
    LONG id = 0;
    if (FAILED(dispatch->lpVtbl->QueryInterface(dispatch, &IID_DIBraktRunString3, (void**)&entry))) return;
    entry->lpVtbl->get_ID(entry, &id);
    entry->lpVtbl->get_Name(entry, &name);
    printf("%s%ld  ", label, (long)id);
    PrintText(name);
    printf("\n");
    SysFreeString(name);
    entry->lpVtbl->Release(entry);
}

static int List(DIBraktRunStrings2* runStrings, const char* catalogue, const char* saveTo) {
    IOrvexPropStorage* storage = NULL;
    IDispatch* found = NULL;
    BSTR file = ToBstr(catalogue), prefix = ToBstr("^"), name = NULL;
    LONG count = 0, i;
    HRESULT hr = runStrings->lpVtbl->QueryInterface(runStrings, &IID_IOrvexPropStorage, (void**)&storage);
    int rc = 0;
    if (SUCCEEDED(hr)) hr = storage->lpVtbl->IniLoad(storage, file, prefix, -1);
    if (FAILED(hr)) {
        PrintFailure("IniLoad", hr);
        rc = 3;
        goto done;
    }
    runStrings->lpVtbl->get_Name(runStrings, &name);
    runStrings->lpVtbl->get_Count(runStrings, &count);
    printf("collection ");
    PrintText(name);
    printf(": %ld entries\n", (long)count);
    /* Item is 1-based and hands out a VARIANT holding the entry. */
    for (i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        if (SUCCEEDED(runStrings->lpVtbl->get_Item(runStrings, i, &item)) && V_VT(&item) == VT_DISPATCH) {
            PrintEntry("  ", V_DISPATCH(&item));
        }
        VariantClear(&item);
    }
    if (SUCCEEDED(runStrings->lpVtbl->IDFind(runStrings, 8, &found))) {
        PrintEntry("IDFind(8): ", found);
        found->lpVtbl->Release(found);
        found = NULL;
    }
    /* A lookup without a match fails with E_FAIL and publishes no error object. */
    hr = runStrings->lpVtbl->IDFind(runStrings, 999, &found);
    if (hr == E_FAIL) printf("IDFind(999): no such entry (0x%08lX)\n", (unsigned long)(ULONG)hr);
    if (found) found->lpVtbl->Release(found);
    if (saveTo) {
        BSTR out = ToBstr(saveTo);
        hr = storage->lpVtbl->IniSave(storage, out, prefix, -1);
        SysFreeString(out);
        if (FAILED(hr)) {
            PrintFailure("IniSave", hr);
            rc = 3;
        } else {
            printf("saved to %s\n", saveTo);
        }
    }
done:
    if (storage) storage->lpVtbl->Release(storage);
    SysFreeString(file);
    SysFreeString(prefix);
    SysFreeString(name);
    return rc;
}

int main(int argc, char** argv) {
    const char* modulePath = argc >= 3 && strcmp(argv[2], "-") != 0 ? argv[2] : NULL;
    DIBraktRunStrings2* runStrings = NULL;
    HMODULE module = NULL;
    HRESULT hr;
    int rc = 3;
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: example_c_client CATALOGUE.ini [MODULE|-] [OUT.ini]\n");
        return 2;
    }
    CoInitialize(NULL);
    if (modulePath) {
        /* Registration-free: the module's own class factory. */
        GetClassObjectFn getClassObject = NULL;
        IClassFactory* factory = NULL;
        module = LoadLibraryA(modulePath);
        if (module) getClassObject = (GetClassObjectFn)(void*)GetProcAddress(module, "DllGetClassObject");
        if (!getClassObject) {
            fprintf(stderr, "cannot load %s\n", modulePath);
            goto done;
        }
        hr = getClassObject(&CLSID_BraktRunStrings, &IID_IClassFactory, (void**)&factory);
        if (SUCCEEDED(hr)) {
            hr = factory->lpVtbl->CreateInstance(factory, NULL, &IID_DIBraktRunStrings2, (void**)&runStrings);
            factory->lpVtbl->Release(factory);
        }
    } else {
        hr = CoCreateInstance(&CLSID_BraktRunStrings, NULL, CLSCTX_INPROC_SERVER, &IID_DIBraktRunStrings2,
                              (void**)&runStrings);
    }
    if (FAILED(hr)) {
        PrintFailure("creating Brakt.RunStrings", hr);
    } else {
        rc = List(runStrings, argv[1], argc == 4 ? argv[3] : NULL);
        runStrings->lpVtbl->Release(runStrings);
    }
done:
    if (module) FreeLibrary(module);
    CoUninitialize();
    return rc;
}
