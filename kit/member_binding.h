// Calls into a C++ vtable from late-bound arguments without a type library:
// each dual interface lists its members as pointers to member functions; the
// slot each one occupies is read off the pointer, and the module's type
// description supplies names, DISPIDs and parameter types for that slot.
#pragma once

#include <cstring>
#include <tuple>
#include <utility>

#include "platform/windows_api.h"

namespace kit {

using MemberThunk = HRESULT (*)(IDispatch* self, void* const* args);

struct MemberBinding {
    int slot;
    MemberThunk thunk;
};

struct InterfaceBindings {
    const IID* iid;
    const MemberBinding* members;
    int count;
};

// Vtable slot of a virtual member function. GCC's C++ ABI (used on Linux and
// by MinGW) stores 1 + the slot's byte offset in a virtual member pointer.
template <class PMF>
int VtableSlot(PMF pmf) noexcept {
    static_assert(sizeof(PMF) >= sizeof(uintptr_t), "unexpected member pointer layout");
    uintptr_t word;
    std::memcpy(&word, &pmf, sizeof(word));
    if ((word & 1u) == 0) return -1;  // not virtual
    return static_cast<int>((word - 1) / sizeof(void*));
}

namespace detail {

template <class T>
struct MemberTraits;
template <class I, class... A>
struct MemberTraits<HRESULT (STDMETHODCALLTYPE I::*)(A...)> {
    using Interface = I;
    using Args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};

template <auto PMF, size_t... N>
HRESULT CallWith(IDispatch* self, void* const* args, std::index_sequence<N...>) {
    using Traits = MemberTraits<decltype(PMF)>;
    using Args = typename Traits::Args;
    auto* target = static_cast<typename Traits::Interface*>(self);
    return (target->*PMF)(*static_cast<std::tuple_element_t<N, Args>*>(args[N])...);
}

}  // namespace detail

// args[i] points at a value of the i-th parameter's exact C++ type.
template <auto PMF>
HRESULT CallMember(IDispatch* self, void* const* args) {
    using Traits = detail::MemberTraits<decltype(PMF)>;
    return detail::CallWith<PMF>(self, args, std::make_index_sequence<Traits::arity>{});
}

template <auto PMF>
MemberBinding Bind() {
    return {VtableSlot(PMF), &CallMember<PMF>};
}

}  // namespace kit
