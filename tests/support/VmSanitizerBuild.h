#pragma once

// Whether this build runs under AddressSanitizer. Its guard zones, the freed memory it holds back and its
// slower code change what memory and time figures mean, so a test holds them to other limits there.
#if defined(__SANITIZE_ADDRESS__)
#define VM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VM_SANITIZED 1
#endif
#endif

namespace VmTestSupport {
#ifdef VM_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
} // namespace VmTestSupport
