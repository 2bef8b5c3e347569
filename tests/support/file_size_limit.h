// Lowers the file-size limit of the process for a scope, so that writes fail half-way whatever the rights
// of the process (SIGXFSZ ignored, so the write returns EFBIG).
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace testing_support {

struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved;
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  rlimit saved;
  void (*old_handler)(int);
};

}  // namespace testing_support
