// A file system that fills up: from construction on, the kernel lets no file of
// this process grow past a limit. A write across it is cut short and the next
// is refused (EFBIG), as a full disk cuts short and then refuses with ENOSPC.
#pragma once
#include <signal.h>
#include <sys/resource.h>

class DiskFullAt {
 public:
  explicit DiskFullAt(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~DiskFullAt() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }
  DiskFullAt(const DiskFullAt&) = delete;
  DiskFullAt& operator=(const DiskFullAt&) = delete;

 private:
  rlimit old_{};
  sighandler_t previous_;
};
