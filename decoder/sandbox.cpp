#include "decoder/sandbox.h"

#include "platform/decoderprotocol.h"
#include "platform/sanitizer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int64_t mib = int64_t(1) << 20;
// The pixels in the shared memory (three or four bytes) and what the decoders keep beside
// them: a progressive JPEG's coefficients (two bytes a pixel for each of up to four
// channels), Qt's own copy of a BMP or GIF (four), libpng's rows (one or two).
constexpr int64_t workBytesPerPixel = 12;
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

bool SetLimit(int resource, int64_t soft, int64_t hard) {
  rlimit current{};
  if (getrlimit(resource, &current) != 0)
    return false;
  // Never above what the program itself was given: a limit can only be lowered.
  const auto capped = [&](int64_t value) {
    return current.rlim_max == RLIM_INFINITY ? rlim_t(value) : std::min(rlim_t(value), current.rlim_max);
  };
  const rlimit wanted{capped(soft), capped(hard)};
  return setrlimit(resource, &wanted) == 0;
}

bool AddressSpaceLimited() {
#ifdef ZIRF_ADDRESS_SANITIZER
  return false; // the sanitizer's shadow memory and its own allocator limits stand in
#else
  return true;
#endif
}

// Fresh user, mount, network and IPC namespaces, the root an empty read-only file system:
// no network to reach and no file to see, whatever the filter below lets through. False
// where the system does not allow them without privileges (the filter alone then holds).
bool EnterNamespaces() {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC) != 0)
    return false;
  // A tmpfs of no room, mounted over /tmp in this namespace only, becomes the root. The
  // rest of the tree stays mounted out of sight (letting it go would cost milliseconds an
  // open): leaving a chroot needs chroot itself, which neither the dropped capabilities nor
  // the filter allow.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("zirf-decode", "/tmp", "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k,nr_inodes=1") ==
             0 &&
         chdir("/tmp") == 0 && chroot(".") == 0 && chdir("/") == 0;
}

// Every capability goes, whoever started the helper (root included): it cannot raise a
// hard limit, pass a permission check or regain them.
bool DropCapabilities() {
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability)
    prctl(PR_CAPBSET_DROP, capability, 0, 0, 0); // refused without CAP_SETPCAP: then there is nothing to drop
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, none) != 0)
    return false;
  __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, held) != 0)
    return false;
  for (const __user_cap_data_struct &word : held)
    if (word.effective != 0 || word.permitted != 0 || word.inheritable != 0)
      return false;
  return true;
}

// Every call not allowed here fails with EPERM. The rules are built by libseccomp for the
// architecture the helper runs on; calls that architecture lacks are left out. Calls that
// take a path, open or create anything, start or signal processes, or reach another
// process are never allowed.
bool AllowOnlyNeededCalls() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr)
    return false;
  bool complete = true;
  const auto allow = [&](const char *name, std::initializer_list<scmp_arg_cmp> checks = {}) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR || call < 0)
      return; // not a call of this architecture
    if (seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, unsigned(checks.size()), checks.begin()) != 0)
      complete = false;
  };
  const auto equals = [](unsigned argument, uint64_t value) { return scmp_arg_cmp{argument, SCMP_CMP_EQ, value, 0}; };
  const scmp_arg_cmp notExecutable{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
  const uint64_t self = uint64_t(getpid());

  // The file, the socket and standard error, through the descriptors the helper was given.
  for (const char *name : {"read", "readv", "pread64", "write", "writev", "lseek", "_llseek", "fstat", "fstat64", "close"})
    allow(name);
  // Bands of finished rows go into the picture's shared memory, and nowhere else.
  allow("pwrite64", {equals(0, decoderPixelsFd)});
  // Memory: never executable (no decoder here generates code); advice only of the kinds
  // the allocators give.
  for (const char *name : {"mmap", "mmap2", "mprotect"})
    allow(name, {notExecutable});
  for (const char *name : {"munmap", "mremap", "brk"})
    allow(name);
  for (const int advice : {MADV_NORMAL, MADV_RANDOM, MADV_SEQUENTIAL, MADV_WILLNEED, MADV_DONTNEED, MADV_FREE,
                           MADV_HUGEPAGE, MADV_NOHUGEPAGE, MADV_DONTDUMP})
    allow("madvise", {equals(2, uint64_t(advice))});
  // Its own limits, read and set (pid 0 or its own); a hard limit can only be lowered, as
  // no capability is left.
  allow("prlimit64", {equals(0, 0)});
  allow("prlimit64", {equals(0, self)});
  for (const char *name : {"getrlimit", "ugetrlimit", "setrlimit", "getrusage"})
    allow(name);
  // Only the flags of its own descriptors are read; owners, signals, leases and O_ASYNC
  // are never set.
  for (const char *name : {"fcntl", "fcntl64"})
    for (const int command : {F_GETFD, F_GETFL})
      allow(name, {equals(1, uint64_t(command))});
  // abort() signals its own process.
  allow("tgkill", {equals(0, self)});
  for (const char *name : {"futex", "sched_yield", "getrandom", "clock_gettime", "clock_gettime64", "gettimeofday",
                           "getpid", "gettid", "exit", "exit_group", "restart_syscall", "rt_sigreturn",
                           "rt_sigprocmask", "rt_sigaction", "sigaltstack"})
    allow(name);
#ifdef ZIRF_ADDRESS_SANITIZER
  // The sanitizers' runtime tells readable memory from the rest by writing it into a pipe;
  // the builds without the sanitizers never allow a pipe.
  allow("pipe");
  allow("pipe2");
#endif
  const bool loaded = complete && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return loaded;
}

} // namespace

bool EnterSandbox() {
  addressSpaceAtStart = AddressSpaceInUse();
  const int64_t largestCpu = headerCpuSeconds + DecoderCpuSeconds(32767, 32767);
  // No file grows; the picture's shared memory, the only file the helper may write, is
  // written only as far as the picture it asks for (AllowPicture) and is sealed at that size.
  bool limited = SetLimit(RLIMIT_CPU, headerCpuSeconds, largestCpu + 1) &&
                 SetLimit(RLIMIT_FSIZE, 0, PictureStride(32767, 3) * 32767) && SetLimit(RLIMIT_CORE, 0, 0);
  if (limited && AddressSpaceLimited())
    limited = SetLimit(RLIMIT_AS, addressSpaceAtStart + headerAllowance,
                       addressSpaceAtStart + headerAllowance + largestPixels * workBytesPerPixel + pictureAllowance);
  if (!limited)
    return false;
  // A write beyond the limit fails instead of ending the helper: under a user's own lower
  // limit, the rows go into the shared memory through its mapping.
  signal(SIGXFSZ, SIG_IGN);
  EnterNamespaces();
  return DropCapabilities() && AllowOnlyNeededCalls();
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
  rlimit written{};
  getrlimit(RLIMIT_FSIZE, &written);
  written.rlim_cur = std::min(rlim_t(PictureStride(width, 3) * height), written.rlim_max);
  setrlimit(RLIMIT_FSIZE, &written);
  if (!AddressSpaceLimited())
    return;
  rlimit space{};
  getrlimit(RLIMIT_AS, &space);
  const rlim_t needed = rlim_t(addressSpaceAtStart + headerAllowance + int64_t(width) * height * workBytesPerPixel +
                               pictureAllowance);
  space.rlim_cur = space.rlim_max == RLIM_INFINITY ? needed : std::min(needed, space.rlim_max);
  setrlimit(RLIMIT_AS, &space);
}
