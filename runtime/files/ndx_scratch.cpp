// The scratch memory a build sorts in.

#include "runtime/files/ndx.h"

#include <sys/mman.h>

#include <new>

#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

// Small pages: huge ones would take fewer faults, but on a virtual machine whose host takes
// back the memory a guest frees, a huge page touched the first time after that cost about
// 7 ms (2 MiB of small pages: 1 ms); a build runs mostly in a fresh process.
void* mapScratch(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void unmapScratch(void* at, std::size_t bytes) {
  if (at) ::munmap(at, bytes);
}

void Scratch::keep(std::size_t bytes) {
  const std::size_t page = pageSize();
  const std::size_t kept = (bytes + page - 1) / page * page;
  if (kept >= bytes_) return;
  ::munmap(static_cast<char*>(at_) + kept, bytes_ - kept);
  bytes_ = kept;
  if (kept == 0) at_ = nullptr;
}

}  // namespace zx::ndx
