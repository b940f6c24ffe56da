#pragma once
// The two heaps the demux benchmarks run under, set through glibc's mallopt at the start of each
// benchmark, and the minor page faults each pass costs (getrusage).
//
//   default: a block of 512 KiB or more is mapped fresh from the system and unmapped when freed,
//     and a free top of the heap over 128 KiB is given back: the platform allocator the product
//     meets on its hosts, whose heap hands blocks of about half a megabyte and more straight to
//     fresh pages and returns them on free, so that every such block is new pages again;
//   warm: nothing under 32 MiB (glibc's most) is mapped on its own and the heap is never
//     trimmed, so once the first pass has grown the heap, later passes write into pages they
//     touched before (the setting earlier goals were measured in).
//
// Benchmarks take the heap as their argument ("/heap:0" default, "/heap:1" warm), so that both
// readers of one comparison run under the same setting in the same process; page faults are
// counted over the timed passes only.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>

namespace heap_setting {

enum Heap : std::int64_t { kDefault = 0, kWarm = 1 };

inline void use(std::int64_t heap) {
    if (heap == kWarm) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    } else {
        mallopt(M_MMAP_THRESHOLD, 512 << 10);
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        malloc_trim(0);  // what a warm heap benchmark before this one left goes back
    }
}

inline std::int64_t minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Runs a benchmark of passes over `input_bytes` of input under the heap of its argument: one
// untimed pass first (the steady state is what is measured), then the timed ones, counting their
// packets and page faults (per pass and per 64 KiB of input). pass() answers its packets.
template <class Pass>
void measure(benchmark::State& state, std::size_t input_bytes, Pass&& pass) {
    use(state.range(0));
    (void)pass();
    const std::int64_t start = minor_faults();
    std::int64_t packets = 0;
    for (auto _ : state) packets += pass();
    const double passes = static_cast<double>(state.iterations());
    const double faults = static_cast<double>(minor_faults() - start) / passes;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input_bytes));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    state.counters["faults/pass"] = faults;
    state.counters["faults/64KiB"] = faults / (static_cast<double>(input_bytes) / 65536.0);
}

// Registers a benchmark under both heaps: BENCHMARK(...)->Apply(heap_setting::both).
inline void both(benchmark::internal::Benchmark* bench) { bench->ArgName("heap")->Arg(kDefault)->Arg(kWarm); }

}  // namespace heap_setting
