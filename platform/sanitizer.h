// ZIRF_ADDRESS_SANITIZER is defined in a build with AddressSanitizer (gcc and clang), where
// the helper keeps what the sanitizers' runtime needs: pipes, its options, standard error.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIRF_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZIRF_ADDRESS_SANITIZER)
#define ZIRF_ADDRESS_SANITIZER 1
#endif
