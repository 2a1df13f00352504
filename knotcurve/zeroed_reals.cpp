#include "knotcurve/zeroed_reals.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "textrec/fatal.h"

namespace knotcurve {
namespace {

// A million knots fill megabytes that are touched once, page by page, and every first
// touch of a small page is a fault: large pages, where the system gives them on
// request, take a five-hundredth of the faults. Only advice: a refusal changes nothing.
void ask_for_large_pages([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t worth_it = std::size_t{4} << 20;
  if (bytes < worth_it) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) / page * page;
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

zeroed_reals::zeroed_reals(std::size_t count, const std::string& shortage, std::source_location where)
    : memory_(static_cast<float*>(std::calloc(count, sizeof(float)))) {
  if (count > 0 && !memory_) textrec::fatal_failure(shortage, where);
  ask_for_large_pages(memory_.get(), count * sizeof(float));
}

}  // namespace knotcurve
