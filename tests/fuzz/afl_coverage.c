// Edge coverage for AFL++ from g++'s own instrumentation (-fsanitize-coverage=trace-pc,trace-cmp): every basic
// block calls __sanitizer_cov_trace_pc, which marks the block in AFL++'s map through the runtime's __afl_trace.
// The comparison hooks of trace-cmp are the runtime's own (they feed its input-to-state stage); float
// comparisons, which it has no hook for, are ignored. Built without instrumentation or sanitizers.
#include <stdint.h>

void __afl_trace(const uint32_t x);

void __sanitizer_cov_trace_pc(void) {
  // A block's place in the executable (the same in every process whatever the load address), spread over the
  // 64 KiB map.
  uint64_t pc = (uint64_t)((uintptr_t)__builtin_return_address(0) - (uintptr_t)&__sanitizer_cov_trace_pc);
  __afl_trace((uint32_t)((pc * 0x9E3779B97F4A7C15ull) >> 48));
}

void __sanitizer_cov_trace_cmpf(float a, float b) { (void)a, (void)b; }
void __sanitizer_cov_trace_cmpd(double a, double b) { (void)a, (void)b; }
