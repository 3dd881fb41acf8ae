// Late binding from the contract table: name lookup, argument coercion,
// retval handling and the DISP_E_ errors a type-library Invoke gives.
#include <cwctype>
#include <new>
#include <vector>

#include "kit/dispatch.h"
#include "kit/member_binding.h"
#include "kit/dispatch_type_info.h"
#include "kit/hresult.h"
#include "kit/module.h"

namespace kit {
namespace {

// The module's description of the interface `iid`, or nullptr.
const TypeEntry* FindDescription(REFIID iid) {
    // A module without a library gives null, which the callers report as DISP_E_UNKNOWNINTERFACE.
    const TypeLibrary* typeLibrary = Module().GetTypeLibrary();
    if (!typeLibrary || !typeLibrary->library) return nullptr;
    return FindInterface(*typeLibrary->library, iid);
}

char16_t FoldCase(char16_t c) {
    // ASCII is folded by hand so that plain names compare alike in every C locale; other
    // characters depend on towlower.
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

bool NamesEqual(const char16_t* a, const OLECHAR* b) {
    // A null name matches nothing, not even another null, so a parameter described without a name
    // can't be looked up.
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(static_cast<char16_t>(*b))) return false;
    }
    // Both texts must end together, otherwise "Item" would match "Items".
    return *a == 0 && *b == 0;
}

bool IsRetval(const ParamInfo& p) { return (p.flags & PARAMFLAG_FRETVAL) != 0; }

// The member with this DISPID that suits the invoke flags, searching the
// interface and its bases; sets *owner to the entry that declares it.
const MemberInfo* FindMember(const TypeEntry* entry, DISPID id, WORD flags, const TypeEntry** owner) {
    // A property get is only remembered during the search, because a method with the same DISPID
    // further on, or in a base, takes precedence when DISPATCH_METHOD is set.
    const MemberInfo* propGet = nullptr;
    const TypeEntry* propGetOwner = nullptr;
    for (const TypeEntry* e = entry; e; e = e->base) {
        for (SHORT i = 0; i < e->memberCount; ++i) {
            const MemberInfo& m = e->members[i];
            if (m.memid != id) continue;
            // A get and a put can share one DISPID, so the kind decides. Once a put flag is
            // present, other kinds are passed over even if their flags are set too.
            if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
                if (m.invkind == INVOKE_PROPERTYPUT || m.invkind == INVOKE_PROPERTYPUTREF) {
                    *owner = e;
                    return &m;
                }
                continue;
            }
            if ((flags & DISPATCH_METHOD) && m.invkind == INVOKE_FUNC) {
                *owner = e;
                return &m;
            }
            // The first get found is kept, so the most derived interface wins over its bases.
            if (m.invkind == INVOKE_PROPERTYGET && !propGet) {
                propGet = &m;
                propGetOwner = e;
            }
        }
    }
    // A property get is also reachable as a method call: script hosts call
    // _NewEnum and Item that way.
    if (propGet && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) {
        *owner = propGetOwner;
        return propGet;
    }
    return nullptr;
}

// Storage for one argument in its C++ form; `ptr` serves the pointer types.
struct ArgSlot {
    // The members share one address, so a single pointer to the union serves whichever type the
    // callee's parameter has.
    union {
        LONG l;
        INT i;
        UINT u;
        BSTR b;
        IUnknown* unk;
        IDispatch* disp;
        void* p;
    } value;
    VARIANT var;
    void* ptr = nullptr;
    VARIANT owned;  // a coerced copy this call must clear
    ArgSlot() {
        // A callee that fails without writing its result leaves null here, which HandOut can
        // release harmlessly.
        value.p = nullptr;
        VariantInit(&var);
        VariantInit(&owned);
    }
    ~ArgSlot() {
        VariantClear(&owned);
        VariantClear(&var);
    }
    // Owns its VARIANTs: a copy would clear them twice.
    ArgSlot(const ArgSlot&) = delete;
    ArgSlot& operator=(const ArgSlot&) = delete;
};

// Follows references to whole VARIANTs down to the innermost one. Other by-reference types, such
// as VT_BYREF | VT_I4, are returned as they are and left to the coercion.
const VARIANT* Deref(const VARIANT* v) {
    while (v && v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    return v;
}

// The result goes to a separate VARIANT, so the caller's argument keeps its type and value.
HRESULT Coerce(const VARIANT* arg, VARTYPE vt, VARIANT* out) {
    return VariantChangeType(out, const_cast<VARIANT*>(arg), 0, vt);
}

// Points *argp at storage inside the slot, which holds either a value borrowed from the caller or
// one taken from slot.owned. The slot must therefore stay in place and alive until the member has
// returned.
HRESULT PrepareIn(const ParamInfo& p, const VARIANT* raw, ArgSlot& slot, void** argp) {
    const VARIANT* arg = Deref(raw);
    HRESULT hr = S_OK;
    switch (p.type) {
    case ParamType::Long:
    case ParamType::Int:
        hr = Coerce(arg, VT_I4, &slot.owned);
        if (SUCCEEDED(hr)) slot.value.l = slot.owned.lVal;
        *argp = &slot.value;
        return hr;
    case ParamType::Uint:
        hr = Coerce(arg, VT_UI4, &slot.owned);
        if (SUCCEEDED(hr)) slot.value.u = slot.owned.ulVal;
        *argp = &slot.value;
        return hr;
    case ParamType::Bstr:
        if (arg->vt == VT_BSTR) {
            // Borrowed from the caller: slot.owned stays empty, so the slot's destructor doesn't
            // free this string.
            slot.value.b = arg->bstrVal;
        } else {
            hr = Coerce(arg, VT_BSTR, &slot.owned);
            if (SUCCEEDED(hr)) slot.value.b = slot.owned.bstrVal;
        }
        *argp = &slot.value;
        return hr;
    case ParamType::UnknownPtr:
    case ParamType::DispatchPtr: {
        const VARTYPE want = p.type == ParamType::UnknownPtr ? VT_UNKNOWN : VT_DISPATCH;
        // Empty and null variants both stand for a null interface pointer; they skip the coercion.
        if (arg->vt == VT_EMPTY || arg->vt == VT_NULL) {
            slot.value.p = nullptr;
        } else if (arg->vt == want) {
            // punkVal and pdispVal share storage in the VARIANT, so this read serves both wanted
            // types. No reference is added, as the caller holds its own during the call.
            slot.value.p = arg->punkVal;
        } else {
            hr = Coerce(arg, want, &slot.owned);
            if (SUCCEEDED(hr)) slot.value.p = slot.owned.punkVal;
        }
        *argp = &slot.value;
        return hr;
    }
    case ParamType::DispatchPtrPtr:
        // An [in] IDispatch**: only a by-reference dispatch variable fits.
        if (raw->vt == (VT_BYREF | VT_DISPATCH)) {
            // The callee gets the address of the caller's own variable, so a pointer it stores
            // there reaches the caller directly.
            slot.ptr = raw->ppdispVal;
            *argp = &slot.ptr;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Two levels are needed: the thunk reads *argp once to get the out pointer, and the member then
// writes through that pointer into the slot.
void PrepareRetval(ArgSlot& slot, void** argp) {
    // The callee writes through a pointer to this slot's storage.
    if (slot.ptr == nullptr) slot.ptr = &slot.value;
    *argp = &slot.ptr;
}

// Moves what the member returned into the result without copying or adding a reference, so
// ownership passes to the caller. Without a result to fill, the value is released here instead.
void HandOut(const ParamInfo& p, ArgSlot& slot, VARIANT* result) {
    VARIANT v;
    VariantInit(&v);
    switch (p.type) {
    case ParamType::BstrPtr:
        v.vt = VT_BSTR;
        v.bstrVal = slot.value.b;
        break;
    case ParamType::LongPtr:
        v.vt = VT_I4;
        v.lVal = slot.value.l;
        break;
    case ParamType::UnknownPtrPtr:
        v.vt = VT_UNKNOWN;
        v.punkVal = slot.value.unk;
        break;
    case ParamType::DispatchPtrPtr:
        v.vt = VT_DISPATCH;
        v.pdispVal = slot.value.disp;
        break;
    case ParamType::VariantPtr:
        v = slot.var;
        // Emptying the slot after the plain struct copy leaves one owner; otherwise its destructor
        // would clear the same contents again.
        VariantInit(&slot.var);
        break;
    default:
        break;
    }
    if (result) {
        // The old contents are freed first, so the caller must pass an initialized VARIANT.
        VariantClear(result);
        *result = v;
    } else {
        VariantClear(&v);
    }
}

// Keeps the member's own HRESULT in scode, since Invoke itself returns DISP_E_EXCEPTION. The texts
// stay null when the thread has no error object.
void FillException(EXCEPINFO* excep, HRESULT hr) {
    if (!excep) return;
    std::memset(excep, 0, sizeof(*excep));
    excep->scode = hr;
    IErrorInfo* info = nullptr;
    // GetErrorInfo also clears the thread's error object, so a later failure can't report this
    // one's texts.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetSource(&excep->bstrSource);
        info->GetDescription(&excep->bstrDescription);
        info->GetHelpFile(&excep->bstrHelpFile);
        info->GetHelpContext(&excep->dwHelpContext);
        info->Release();
    }
}

}  // namespace

HRESULT Dispatch::GetTypeInfo(REFIID iid, UINT index, LCID, ITypeInfo** ppTInfo) noexcept {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    // Index 0 is the only one, in step with the count of 1 from GetTypeInfoCount.
    if (index != 0) return DISP_E_BADINDEX;
    const TypeLibrary* typeLibrary = Module().GetTypeLibrary();
    if (!typeLibrary || !typeLibrary->library) return TYPE_E_ELEMENTNOTFOUND;
    return CreateContractTypeInfo(*typeLibrary->library, iid, ppTInfo);
}

HRESULT Dispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return S_OK;
    const TypeEntry* entry = FindDescription(iid);
    if (!entry) return DISP_E_UNKNOWNINTERFACE;
    // Set beforehand, so that names left unmatched on any return below read as unknown.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const MemberInfo* found = nullptr;
    // The first name is the member's and is sought from the derived interface up through its
    // bases; the remaining names are parameters of that member.
    for (const TypeEntry* e = entry; e && !found; e = e->base) {
        for (SHORT i = 0; i < e->memberCount && !found; ++i) {
            if (NamesEqual(e->members[i].name, names[0])) found = &e->members[i];
        }
    }
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->memid;
    HRESULT hr = S_OK;
    // A parameter's id is its zero-based place. For parameters a and b, asking for b and x gives 1
    // and DISPID_UNKNOWN; the unknown name makes the call fail but doesn't stop the others from
    // being filled in.
    for (UINT n = 1; n < count; ++n) {
        bool named = false;
        for (SHORT k = 0; k < found->paramCount; ++k) {
            if (NamesEqual(found->params[k].name, names[n])) {
                ids[n] = k;
                named = true;
                break;
            }
        }
        if (!named) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// The description's tables are static data: nothing is kept to let go of.
void Dispatch::ReleaseCaches() noexcept {}

HRESULT Dispatch::Invoke(REFIID iid, IDispatch* self, DISPID id, LCID, WORD flags,
                         DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) noexcept {
    if (!params) return E_INVALIDARG;
    const TypeEntry* entry = FindDescription(iid);
    if (!entry) return DISP_E_UNKNOWNINTERFACE;
    const TypeEntry* owner = nullptr;
    const MemberInfo* member = FindMember(entry, id, flags, &owner);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    // Not null here, because FindDescription has already found an entry in it.
    const TypeLibrary* typeLibrary = Module().GetTypeLibrary();
    // Bindings are looked up for the interface that declares the member, which may be a base of
    // the one asked for. The vtable slot then joins the description to its thunk.
    const InterfaceBindings* bindings =
        typeLibrary->findBindings ? typeLibrary->findBindings(*owner->guid) : nullptr;
    MemberThunk thunk = nullptr;
    for (int i = 0; bindings && i < bindings->count; ++i) {
        if (bindings->members[i].slot == member->slot) thunk = bindings->members[i].thunk;
    }
    if (!thunk) return DISP_E_MEMBERNOTFOUND;

    const bool put = member->invkind == INVOKE_PROPERTYPUT || member->invkind == INVOKE_PROPERTYPUTREF;
    // A put must carry one named argument, the new value under DISPID_PROPERTYPUT. Other calls
    // take positional arguments only.
    if (put) {
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTOPTIONAL;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    UINT inCount = 0;
    for (SHORT k = 0; k < member->paramCount; ++k) {
        // The return value travels through result, so it isn't counted. The match must be exact,
        // as no default is supplied for an omitted argument.
        if (!IsRetval(member->params[k])) ++inCount;
    }
    if (params->cArgs != inCount) return DISP_E_BADPARAMCOUNT;
    if (inCount > 0 && !params->rgvarg) return E_INVALIDARG;

    // Allocating the vectors can throw, and an exception leaving this noexcept function would end
    // the process.
    return Guard([&]() -> HRESULT {
        // Sized once and never grown, because args holds addresses inside these slots.
        std::vector<ArgSlot> slots(static_cast<size_t>(member->paramCount));
        std::vector<void*> args(static_cast<size_t>(member->paramCount), nullptr);
        UINT next = 0;
        int retval = -1;
        for (SHORT k = 0; k < member->paramCount; ++k) {
            const ParamInfo& p = member->params[k];
            if (IsRetval(p)) {
                retval = k;
                // A VARIANT has its own storage outside the union, so the pointer is set first and
                // PrepareRetval leaves it alone.
                if (p.type == ParamType::VariantPtr) slots[k].ptr = &slots[k].var;
                PrepareRetval(slots[k], &args[k]);
                continue;
            }
            // Arguments arrive last first.
            const UINT position = params->cArgs - 1 - next;
            // With two arguments, the first parameter takes rgvarg[1] and the second rgvarg[0].
            // The count check above keeps the position from wrapping.
            HRESULT hr = PrepareIn(p, &params->rgvarg[position], slots[k], &args[k]);
            if (FAILED(hr)) {
                // Reports the index within rgvarg, not the parameter's place in the declaration.
                if (argErr) *argErr = position;
                return hr;
            }
            ++next;
        }
        HRESULT hr = thunk(self, args.data());
        if (FAILED(hr)) {
            // A failing member may still have handed something out; release it.
            if (retval >= 0) HandOut(member->params[retval], slots[retval], nullptr);
            FillException(excep, hr);
            return DISP_E_EXCEPTION;
        }
        if (retval >= 0) HandOut(member->params[retval], slots[retval], result);
        return S_OK;
    });
}

}  // namespace kit
