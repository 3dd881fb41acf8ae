// Reads the vtable slot and the parameter types of a C++ interface method
// from a pointer to it, so the C++ declarations can be compared with the
// contract table.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/windows_api.h"
#include "contract/comobjs_interfaces.h"
#include "contract/contract_table.h"

namespace comobjs::contract::testing {

// GCC's member pointers (Itanium C++ ABI, MinGW included) hold, for a
// virtual function, 1 + the byte offset of its slot in the first word.
// Answers -1 for a pointer to a non-virtual function.
template <typename MemberPointer>
int VtableSlot(MemberPointer pm) {
    static_assert(std::is_member_function_pointer_v<MemberPointer>);
    static_assert(sizeof(pm) == 2 * sizeof(std::uintptr_t), "expected the Itanium member-pointer layout");
    std::uintptr_t word;
    std::memcpy(&word, &pm, sizeof word);
    if ((word & 1) == 0) {
        return -1;
    }
    return static_cast<int>((word - 1) / sizeof(void*));
}

// Whether the C++ type T is the one the contract's ParamType stands for.
// Where two contract types share one C++ type (LONG and INT are both
// int32_t off Windows) both match.
template <typename T>
bool IsCppTypeOf(ParamType type) {
    switch (type) {
        case ParamType::Long: return std::is_same_v<T, LONG>;
        case ParamType::LongPtr: return std::is_same_v<T, LONG*>;
        case ParamType::Int: return std::is_same_v<T, INT>;
        case ParamType::Uint: return std::is_same_v<T, UINT>;
        case ParamType::Bstr: return std::is_same_v<T, BSTR>;
        case ParamType::BstrPtr: return std::is_same_v<T, BSTR*>;
        case ParamType::VariantPtr: return std::is_same_v<T, VARIANT*>;
        case ParamType::UnknownPtr: return std::is_same_v<T, IUnknown*>;
        case ParamType::UnknownPtrPtr: return std::is_same_v<T, IUnknown**>;
        case ParamType::DispatchPtr: return std::is_same_v<T, IDispatch*>;
        case ParamType::DispatchPtrPtr: return std::is_same_v<T, IDispatch**>;
        case ParamType::GuidPtr: return std::is_same_v<T, GUID*>;
        case ParamType::VoidPtrPtr: return std::is_same_v<T, void**>;
        case ParamType::RecordPtr: return std::is_same_v<T, _OBJECT_COLLECTION_DATA*>;
        case ParamType::UshortArray30:
            return std::is_array_v<T> && std::extent_v<T> == 30 && sizeof(std::remove_extent_t<T>) == 2 &&
                   std::is_integral_v<std::remove_extent_t<T>>;
    }
    return false;
}

using TypeCheck = bool (*)(ParamType);

// One method of a C++ interface as the compiler laid it out.
struct CppMethod {
    const char16_t* name;  // get_X / put_X for properties
    int slot;
    std::vector<TypeCheck> params;
};

template <typename C, typename... A>
CppMethod DescribeMethod(const char16_t* name, HRESULT (STDMETHODCALLTYPE C::*pm)(A...)) {
    return {name, VtableSlot(pm), {&IsCppTypeOf<A>...}};
}

#define COMOBJS_CPP_METHOD(Interface, method) \
    ::comobjs::contract::testing::DescribeMethod(u"" #method, &Interface::method)

}  // namespace comobjs::contract::testing
