#include <atomic>
#include <new>
#include <vector>

#include "kit/dispatch.h"
#include "kit/dispatch_type_info.h"
#include "kit/hresult.h"

namespace kit {
namespace {

VARTYPE BaseType(ParamType t) {
    switch (t) {
    case ParamType::Long: case ParamType::LongPtr: return VT_I4;
    case ParamType::Int: return VT_INT;
    case ParamType::Uint: return VT_UINT;
    case ParamType::Bstr: case ParamType::BstrPtr: return VT_BSTR;
    case ParamType::VariantPtr: return VT_VARIANT;
    case ParamType::UnknownPtr: case ParamType::UnknownPtrPtr: return VT_UNKNOWN;
    case ParamType::DispatchPtr: case ParamType::DispatchPtrPtr: return VT_DISPATCH;
    case ParamType::GuidPtr: case ParamType::RecordPtr: return VT_USERDEFINED;
    case ParamType::VoidPtrPtr: return VT_VOID;
    case ParamType::UshortArray30: return VT_UI2;
    }
    return VT_EMPTY;
}

bool IsPointer(ParamType t) {
    switch (t) {
    case ParamType::LongPtr: case ParamType::BstrPtr: case ParamType::VariantPtr: case ParamType::UnknownPtrPtr:
    case ParamType::DispatchPtrPtr: case ParamType::GuidPtr: case ParamType::RecordPtr: case ParamType::VoidPtrPtr:
        return true;
    default:
        return false;
    }
}

class ContractTypeInfo final : public ITypeInfo {
public:
    ContractTypeInfo(const LibraryInfo& library, const TypeEntry* entry) : library_(library), entry_(entry) {
        std::vector<const TypeEntry*> chain;
        for (const TypeEntry* e = entry; e; e = e->base) chain.insert(chain.begin(), e);
        for (const TypeEntry* e : chain) {
            for (SHORT i = 0; i < e->memberCount; ++i) members_.push_back({e, &e->members[i]});
        }
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITypeInfo)) {
            *ppv = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    STDMETHOD(GetTypeAttr)(TYPEATTR** out) override {
        if (!out) return E_POINTER;
        auto* attr = new (std::nothrow) TYPEATTR();
        if (!attr) return E_OUTOFMEMORY;
        attr->guid = *entry_->guid;
        attr->lcid = library_.lcid;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->typekind = entry_->kind == TypeKind::DualInterface ? TKIND_DISPATCH : TKIND_INTERFACE;
        attr->cFuncs = static_cast<WORD>(members_.size());
        attr->cImplTypes = 1;
        const int base = entry_->kind == TypeKind::DualInterface ? 7 : 3;
        attr->cbSizeVft = static_cast<WORD>((base + members_.size()) * sizeof(void*));
        attr->cbAlignment = 4;
        attr->wTypeFlags = entry_->typeFlags;
        attr->wMajorVerNum = library_.majorVersion;
        attr->wMinorVerNum = library_.minorVersion;
        *out = attr;
        return S_OK;
    }
    STDMETHOD(GetTypeComp)(ITypeComp**) override { return E_NOTIMPL; }
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index >= members_.size()) return TYPE_E_ELEMENTNOTFOUND;
        const MemberInfo& m = *members_[index].member;
        auto* fd = new (std::nothrow) FUNCDESC();
        if (!fd) return E_OUTOFMEMORY;
        fd->memid = m.memid;
        fd->funckind = FUNC_DISPATCH;
        fd->invkind = m.invkind;
        fd->callconv = CC_STDCALL;
        // As a dispinterface shows a dual interface: the [out, retval]
        // parameter is the function's result, not a parameter.
        SHORT visible = 0;
        for (SHORT k = 0; k < m.paramCount; ++k) {
            if (!(m.params[k].flags & PARAMFLAG_FRETVAL)) ++visible;
        }
        fd->cParams = visible;
        // Byte offset of the slot, as oleaut32 reports it for this width.
        fd->oVft = static_cast<SHORT>(m.slot * static_cast<SHORT>(sizeof(void*)));
        fd->elemdescFunc.tdesc.vt = VT_VOID;
        for (SHORT k = 0; k < m.paramCount; ++k) {
            if (m.params[k].flags & PARAMFLAG_FRETVAL) fd->elemdescFunc.tdesc.vt = BaseType(m.params[k].type);
        }
        if (visible > 0) {
            auto* params = new (std::nothrow) ELEMDESC[visible]();
            auto* pointees = new (std::nothrow) TYPEDESC[visible]();
            if (!params || !pointees) {
                delete[] params;
                delete[] pointees;
                delete fd;
                return E_OUTOFMEMORY;
            }
            SHORT j = 0;
            for (SHORT k = 0; k < m.paramCount; ++k) {
                const auto& p = m.params[k];
                if (p.flags & PARAMFLAG_FRETVAL) continue;
                if (IsPointer(p.type)) {
                    pointees[j].vt = BaseType(p.type);
                    params[j].tdesc.vt = VT_PTR;
                    params[j].tdesc.lptdesc = &pointees[j];
                } else {
                    params[j].tdesc.vt = BaseType(p.type);
                }
                params[j].paramdesc.wParamFlags = p.flags;
                ++j;
            }
            fd->lprgelemdescParam = params;
            // Kept beside the parameters so ReleaseFuncDesc frees both.
            fd->lprgscode = reinterpret_cast<SCODE*>(pointees);
        }
        *out = fd;
        return S_OK;
    }
    STDMETHOD(GetVarDesc)(UINT, void**) override { return E_NOTIMPL; }
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* names, UINT max, UINT* count) override {
        if (!names || !count) return E_POINTER;
        *count = 0;
        for (const auto& item : members_) {
            const MemberInfo& m = *item.member;
            if (m.memid != memid) continue;
            if (max > 0) names[(*count)++] = Alloc(m.name);
            for (SHORT k = 0; k < m.paramCount && *count < max; ++k) names[(*count)++] = Alloc(m.params[k].name);
            return S_OK;
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetRefTypeOfImplType)(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    STDMETHOD(GetImplTypeFlags)(UINT, INT*) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        return Dispatch::GetIDsOfNames(*entry_->guid, names, count, 0, ids);
    }
    STDMETHOD(Invoke)(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
        if (!instance) return E_INVALIDARG;
        return Dispatch::Invoke(*entry_->guid, static_cast<IDispatch*>(instance), memid,
                                0, flags, params, result, excep, argErr);
    }
    STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context, BSTR* helpFile) override {
        const char16_t* n = nullptr;
        const char16_t* h = nullptr;
        if (memid == MEMBERID_NIL) {
            n = entry_->name;
            h = entry_->help;
        } else {
            for (const auto& item : members_) {
                if (item.member->memid == memid) {
                    n = item.member->name;
                    h = item.member->help;
                    break;
                }
            }
            if (!n) return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name) *name = Alloc(n);
        if (doc) *doc = Alloc(h);
        if (context) *context = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }
    STDMETHOD(GetDllEntry)(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(AddressOfMember)(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
    STDMETHOD(CreateInstance)(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHOD(GetMops)(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetContainingTypeLib)(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attr) override { delete attr; }
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* fd) override {
        if (!fd) return;
        delete[] fd->lprgelemdescParam;
        delete[] reinterpret_cast<TYPEDESC*>(fd->lprgscode);
        delete fd;
    }
    STDMETHOD_(void, ReleaseVarDesc)(void*) override {}

private:
    struct Item {
        const TypeEntry* owner;
        const MemberInfo* member;
    };
    static BSTR Alloc(const char16_t* s) { return s ? SysAllocString(reinterpret_cast<const OLECHAR*>(s)) : nullptr; }

    std::atomic<ULONG> refs_{1};
    const LibraryInfo& library_;
    const TypeEntry* entry_;
    std::vector<Item> members_;
};

}  // namespace

HRESULT CreateContractTypeInfo(const LibraryInfo& library, REFIID iid, ITypeInfo** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    const TypeEntry* entry = FindInterface(library, iid);
    if (!entry) return TYPE_E_ELEMENTNOTFOUND;
    return Guard([&] {
        *out = new ContractTypeInfo(library, entry);
        return S_OK;
    });
}

}  // namespace kit
