// The IID belongs to the interface type: one trait per interface names its
// IID and its base interface, so that interface tables and queries take the
// type alone and can never pair a type with the wrong IID.
#pragma once

#include <type_traits>

#include "platform/windows_api.h"

namespace kit {

// Specialised once per interface through KIT_DECLARE_INTERFACE.
template <class I>
struct InterfaceTraits;

template <class I>
const IID& IidOf() noexcept {
    return InterfaceTraits<I>::Iid();
}

// True when `iid` names `I` or one of its bases other than IUnknown (which
// an object answers with its identity, never through a table row).
template <class I>
bool AnswersFor(REFIID iid) noexcept {
    if constexpr (std::is_same_v<I, IUnknown>) {
        return false;
    } else {
        return IsEqualIID(iid, IidOf<I>()) || AnswersFor<typename InterfaceTraits<I>::Base>(iid);
    }
}

// Whether `I` is `Base` or derives from it along the declared bases.
template <class I, class Base>
constexpr bool ExtendsInterface() noexcept {
    if constexpr (std::is_same_v<I, Base>) {
        return true;
    } else if constexpr (std::is_same_v<I, IUnknown>) {
        return false;
    } else {
        return ExtendsInterface<typename InterfaceTraits<I>::Base, Base>();
    }
}

}  // namespace kit

// Declares interface `I`, derived from interface `BaseI`, with IID `iid`
// (an expression naming the IID constant). At namespace scope.
#define KIT_DECLARE_INTERFACE(I, BaseI, iid)                                                   \
    template <>                                                                                \
    struct kit::InterfaceTraits<I> {                                                           \
        static_assert(std::is_base_of_v<BaseI, I>, #I " must derive from " #BaseI);            \
        using Base = BaseI;                                                                    \
        static const IID& Iid() noexcept { return iid; }                                       \
    };

template <>
struct kit::InterfaceTraits<IUnknown> {
    using Base = void;
    static const IID& Iid() noexcept { return IID_IUnknown; }
};
KIT_DECLARE_INTERFACE(IDispatch, IUnknown, IID_IDispatch)
KIT_DECLARE_INTERFACE(IClassFactory, IUnknown, IID_IClassFactory)
KIT_DECLARE_INTERFACE(IEnumVARIANT, IUnknown, IID_IEnumVARIANT)
KIT_DECLARE_INTERFACE(ISupportErrorInfo, IUnknown, IID_ISupportErrorInfo)
KIT_DECLARE_INTERFACE(IErrorInfo, IUnknown, IID_IErrorInfo)
KIT_DECLARE_INTERFACE(ICreateErrorInfo, IUnknown, IID_ICreateErrorInfo)
KIT_DECLARE_INTERFACE(ITypeInfo, IUnknown, IID_ITypeInfo)
