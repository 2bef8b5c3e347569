// For test servers run as processes: SIGINT and SIGTERM are blocked in every thread (make this before any thread
// starts) and taken by wait().
#pragma once
#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>

namespace ardo_test {

class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  // Prints the listening port on one line for the parent, then waits for SIGINT or SIGTERM.
  void announce_and_wait(std::uint16_t port) {
    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set_, &sig);
  }

 private:
  sigset_t set_;
};

}  // namespace ardo_test
