#pragma once
// The architecture whose system call numbers the tests' seccomp filters
// name: a filter lets a call of any other architecture through untouched.
// 0 where the filters know none (they then install nothing).
#include <linux/audit.h>

namespace SeccompArch {

#if defined(__x86_64__)
inline constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr unsigned kArch = 0;
#endif

} // namespace SeccompArch
