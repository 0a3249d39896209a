#include "decoder/sandbox.h"

#include "platform/decoderprotocol.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#define ZIRF_SECCOMP 1
#endif

namespace {

constexpr int64_t mib = int64_t(1) << 20;
// Beyond the pixels the decoders keep: a progressive JPEG's coefficients (up to six bytes a
// pixel), Qt's own copy of a BMP or GIF (four), libpng's rows (one or two).
constexpr int64_t workBytesPerPixel = 10;
constexpr int64_t headerAllowance = 512 * mib;
constexpr int64_t pictureAllowance = 512 * mib;
constexpr int64_t largestPixels = int64_t(32767) * 32767;

int64_t addressSpaceAtStart = 0; // bytes mapped before the limits were set

// The bytes of address space in use now, read while files may still be opened.
int64_t AddressSpaceInUse() {
  FILE *status = std::fopen("/proc/self/statm", "r");
  long pages = 0;
  if (status) {
    if (std::fscanf(status, "%ld", &pages) != 1)
      pages = 0;
    std::fclose(status);
  }
  return int64_t(pages) * sysconf(_SC_PAGESIZE);
}

void SetLimit(int resource, int64_t soft, int64_t hard) {
  rlimit current{};
  getrlimit(resource, &current);
  // Never above what the program itself was given: a limit can only be lowered.
  const auto capped = [&](int64_t value) {
    return current.rlim_max == RLIM_INFINITY ? rlim_t(value) : std::min(rlim_t(value), current.rlim_max);
  };
  const rlimit wanted{capped(soft), capped(hard)};
  setrlimit(resource, &wanted);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIRF_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZIRF_ADDRESS_SANITIZER 1
#endif

bool AddressSpaceLimited() {
#ifdef ZIRF_ADDRESS_SANITIZER
  return false; // the sanitizer's shadow memory and its own allocator limits stand in
#else
  return true;
#endif
}

#ifdef ZIRF_SECCOMP
// Every call not listed fails with EPERM: opening, creating, connecting, starting
// processes and signalling other processes all fail.
void AllowOnlyNeededCalls() {
#define ALLOW(name) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_##name, 0, 1), BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      ALLOW(read), ALLOW(pread64), ALLOW(readv), ALLOW(write), ALLOW(writev), ALLOW(lseek), ALLOW(fstat),
      ALLOW(newfstatat), ALLOW(statx), ALLOW(fcntl), ALLOW(close), ALLOW(mmap), ALLOW(munmap), ALLOW(mremap),
      ALLOW(mprotect), ALLOW(madvise), ALLOW(brk), ALLOW(futex), ALLOW(exit), ALLOW(exit_group), ALLOW(rt_sigreturn),
      ALLOW(rt_sigprocmask), ALLOW(rt_sigaction), ALLOW(sigaltstack), ALLOW(clock_gettime), ALLOW(gettimeofday),
      ALLOW(getpid), ALLOW(gettid), ALLOW(getrusage), ALLOW(getrlimit), ALLOW(setrlimit), ALLOW(prlimit64),
      ALLOW(sched_yield), ALLOW(getrandom),
      // The sanitizers' runtime tells readable memory from the rest by writing it into a pipe.
      ALLOW(pipe), ALLOW(pipe2),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
#undef ALLOW
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return; // an old kernel: the limits and the closed descriptors still hold
  prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}
#else
void AllowOnlyNeededCalls() {
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0); // the limits and the closed descriptors still hold
}
#endif

} // namespace

void EnterSandbox() {
  addressSpaceAtStart = AddressSpaceInUse();
  const int64_t largestCpu = headerCpuSeconds + DecoderCpuSeconds(32767, 32767);
  SetLimit(RLIMIT_CPU, headerCpuSeconds, largestCpu + 1);
  SetLimit(RLIMIT_FSIZE, 0, 0);
  SetLimit(RLIMIT_CORE, 0, 0);
  if (AddressSpaceLimited())
    SetLimit(RLIMIT_AS, addressSpaceAtStart + headerAllowance,
             addressSpaceAtStart + headerAllowance + largestPixels * workBytesPerPixel + pictureAllowance);
  AllowOnlyNeededCalls();
}

void AllowPicture(int width, int height) {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const int64_t spent = used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1;
  rlimit cpu{};
  getrlimit(RLIMIT_CPU, &cpu);
  const rlim_t wanted = rlim_t(spent + DecoderCpuSeconds(width, height));
  cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, cpu.rlim_max - 1);
  setrlimit(RLIMIT_CPU, &cpu);
  if (!AddressSpaceLimited())
    return;
  rlimit space{};
  getrlimit(RLIMIT_AS, &space);
  const rlim_t needed = rlim_t(addressSpaceAtStart + headerAllowance + int64_t(width) * height * workBytesPerPixel +
                               pictureAllowance);
  space.rlim_cur = space.rlim_max == RLIM_INFINITY ? needed : std::min(needed, space.rlim_max);
  setrlimit(RLIMIT_AS, &space);
}
