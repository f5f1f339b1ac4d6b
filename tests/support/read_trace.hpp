// Every read a call makes of some memory, in order, with no hook in the code under test. The
// memory's pages are made inaccessible, so each instruction that reads them faults; the fault
// handler records the address, opens the pages and sets the trap flag, so that the instruction
// runs once and traps; the trap handler closes the pages again. A read is thus one instruction
// that reads traced memory, whatever its width (a byte, a word, a vector), and the count
// depends on what the code reads, not on how many instructions the compiler spends on it or
// where it places them. The sanitizers' checks read their shadow memory, which is not traced.
//
// Linux on x86 only, where the trap flag is bit 8 of the flags a signal handler may change. One
// trace at a time, on one thread, which is how GoogleTest runs the tests. Each read costs two
// signals and two page-table changes, some tens of microseconds in a virtual machine.
#pragma once

#include <setjmp.h>    // sigsetjmp, siglongjmp: out of a call that reads without end
#include <signal.h>    // sigaction, siginfo_t
#include <sys/mman.h>  // mmap, mprotect
#include <ucontext.h>  // ucontext_t, REG_EFL: the flags the interrupted code resumes with
#include <unistd.h>    // sysconf

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#if !defined(__linux__) || !(defined(__x86_64__) || defined(__i386__))
#error "read_trace.hpp steps one instruction with the x86 trap flag, as Linux lets a handler"
#endif

namespace read_trace {

// Bytes at the start of read-only pages, closed while a trace runs, with an inaccessible page
// on either side: a read outside them faults for good, as a read outside a text should, and is
// not taken for a traced one.
class Pages {
 public:
  explicit Pages(std::string_view bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    length_ = std::max<size_t>((bytes.size() + page - 1) / page * page, page);
    mappingLength_ = length_ + 2 * page;
    void* mapping = mmap(nullptr, mappingLength_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::runtime_error("mmap failed");
    mapping_ = static_cast<char*>(mapping);
    start_ = mapping_ + page;
    mprotect(start_, length_, PROT_READ | PROT_WRITE);
    std::memcpy(start_, bytes.data(), bytes.size());
    Open();
  }
  ~Pages() { munmap(mapping_, mappingLength_); }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;

  const char* Start() const { return start_; }
  bool Holds(const void* address) const {
    const char* at = static_cast<const char*>(address);
    return at >= start_ && at < start_ + length_;
  }
  // One system call each, which a signal handler may make. Read-only while open, so that a
  // write into traced memory is a fault of its own.
  void Open() const { mprotect(start_, length_, PROT_READ); }
  void Close() const { mprotect(start_, length_, PROT_NONE); }

 private:
  size_t length_ = 0;
  size_t mappingLength_ = 0;
  char* mapping_ = nullptr;
  char* start_ = nullptr;
};

struct Read {
  size_t region;   // which of the pages traced, in the order given to TraceReads
  int64_t offset;  // of the first byte read, from the start of those pages
};

struct Trace {
  std::vector<Read> reads;  // in the order made
  bool cutShort = false;    // the call went on past its maximum of reads and was left there
};

// Twenty times the reads of a search of the report's haystack: a call that reads more is
// stopped, so that a search that never ends fails in seconds.
constexpr size_t kMaxReads = size_t{1} << 16;

namespace detail {

// Bit 8 of EFLAGS: the processor traps after the next instruction.
constexpr greg_t kTrapFlag = 0x100;
constexpr size_t kMaxRegions = 4;

struct State {
  const Pages* regions[kMaxRegions] = {};
  bool open[kMaxRegions] = {};
  size_t regionCount = 0;
  Read* reads = nullptr;  // maxReads of them, allocated before the call
  size_t readCount = 0;
  size_t maxReads = 0;
  bool stepping = false;
  sigjmp_buf stop = {};
  struct sigaction previousFault = {};
  struct sigaction previousTrap = {};
};

inline State gState;

inline void OnFault(int, siginfo_t* info, void* context) {
  State& state = gState;
  for (size_t r = 0; r < state.regionCount; ++r) {
    if (state.open[r] || !state.regions[r]->Holds(info->si_addr)) continue;
    if (state.readCount == state.maxReads) siglongjmp(state.stop, 1);
    state.reads[state.readCount++] = {
        r, static_cast<const char*>(info->si_addr) - state.regions[r]->Start()};
    // Only the pages faulted on: an instruction that reads two regions faults once more, on the
    // other, and is counted as a read of each.
    state.regions[r]->Open();
    state.open[r] = true;
    state.stepping = true;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
    return;
  }
  // Not a read of closed traced memory but a real fault: the handler that was there before (the
  // default, or a sanitizer's) meets it when the instruction faults again, and reports it.
  sigaction(SIGSEGV, &state.previousFault, nullptr);
}

inline void OnTrap(int signalNumber, siginfo_t*, void* context) {
  State& state = gState;
  if (!state.stepping) {
    // A trap of someone else's, such as a debugger's breakpoint.
    sigaction(SIGTRAP, &state.previousTrap, nullptr);
    raise(signalNumber);
    return;
  }
  for (size_t r = 0; r < state.regionCount; ++r) {
    if (state.open[r]) state.regions[r]->Close();
    state.open[r] = false;
  }
  state.stepping = false;
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
}

}  // namespace detail

// Runs call() with every one of regions closed, and returns its reads of them, up to maxReads;
// at the next the call is left where it is, by a jump out of the fault handler. The regions are
// open again afterwards, and the signal handlers what they were.
template <typename Call>
Trace TraceReads(std::initializer_list<const Pages*> regions, Call&& call,
                 size_t maxReads = kMaxReads) {
  detail::State& state = detail::gState;
  if (regions.size() > detail::kMaxRegions) throw std::invalid_argument("too many regions");
  std::vector<Read> reads(maxReads);
  state.regionCount = 0;
  for (const Pages* pages : regions) {
    state.open[state.regionCount] = false;
    state.regions[state.regionCount++] = pages;
  }
  state.reads = reads.data();
  state.readCount = 0;
  state.maxReads = maxReads;
  state.stepping = false;

  struct sigaction onFault = {};
  onFault.sa_sigaction = detail::OnFault;
  onFault.sa_flags = SA_SIGINFO;
  sigemptyset(&onFault.sa_mask);
  struct sigaction onTrap = onFault;
  onTrap.sa_sigaction = detail::OnTrap;
  sigaction(SIGSEGV, &onFault, &state.previousFault);
  sigaction(SIGTRAP, &onTrap, &state.previousTrap);

  Trace trace;
  for (const Pages* pages : regions) pages->Close();
  // No local changes between here and a jump back, so the jump loses none of them.
  if (sigsetjmp(state.stop, 1) == 0) {
    std::forward<Call>(call)();
  } else {
    trace.cutShort = true;
  }
  for (const Pages* pages : regions) pages->Open();

  sigaction(SIGSEGV, &state.previousFault, nullptr);
  sigaction(SIGTRAP, &state.previousTrap, nullptr);
  reads.resize(state.readCount);
  trace.reads = std::move(reads);
  state.regionCount = 0;
  state.reads = nullptr;
  return trace;
}

}  // namespace read_trace
