// A test build of the helper on a system where the filter cannot be installed: libseccomp's
// loading fails as it does where the kernel has no seccomp.
#include <cerrno>
#include <seccomp.h>

extern "C" int seccomp_load(const scmp_filter_ctx) { return -EINVAL; }
