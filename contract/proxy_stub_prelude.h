/* Included before the widl-generated proxy/stub code. The proxies' vtables
   name rpcrt4's IUnknown proxies, which the MinGW headers declare for C++
   only. */
#pragma once

#include <unknwn.h>

HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* This, REFIID riid, void** ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* This);
