// SPDX-License-Identifier: MIT
// The long checks' way of spreading their parts over the machine's cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace textrec_checks {

// Runs check(part, failures) for each part 0 .. parts - 1 on up to eight threads, each
// part on one thread with a failure count of that thread's, says on standard error as
// each part ends "LABEL: DONE/PARTS" and `unit` (holding `report_lock`, which the
// check's own reports hold too), and returns the failures of all parts.
template <typename Check>
std::uint64_t failures_over_parts(int parts, const char* label, const char* unit, std::mutex& report_lock,
                                  const Check& check) {
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::atomic<int> next_part{0};
  std::atomic<int> parts_done{0};
  std::vector<std::uint64_t> failures(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (int part = next_part++; part < parts; part = next_part++) {
        check(part, failures[w]);
        const int done = ++parts_done;
        const std::lock_guard<std::mutex> hold(report_lock);
        std::fprintf(stderr, "%s: %d/%d%s done\n", label, done, parts, unit);
      }
    });
  }
  std::uint64_t all = 0;
  for (unsigned w = 0; w < workers; ++w) {
    threads[w].join();
    all += failures[w];
  }
  return all;
}

}  // namespace textrec_checks
