// A module whose one piece of work runs on the system's pool after the call
// that asked for it has returned: the test frees the module while that work
// is still running in it.
#include "platform/pooled_work.h"

namespace {

void SlowWork(void*) noexcept { Sleep(300); }

}  // namespace

extern "C" __declspec(dllexport) BOOL StartSlowPooledWork() {
    return platform::SubmitPooledWork(SlowWork, nullptr) ? TRUE : FALSE;
}
