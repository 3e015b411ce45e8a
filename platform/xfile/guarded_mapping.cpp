#include "guarded_mapping.h"

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace xfile {
namespace {

// A fixed table the signal handler can search without locks or allocation.
// More files than slots are mapped at once only by a program that opens many
// meshes side by side; those beyond read their files into memory.
struct Slot {
    std::atomic<int> taken{0};
    std::atomic<std::uintptr_t> begin{0};  // 0 while the slot is being filled or emptied
    std::atomic<std::uintptr_t> end{0};
    std::atomic<int> cut{0};
};

std::array<Slot, 64> g_slots;
struct sigaction g_previous {};
std::uintptr_t g_pageSize = 4096;
std::once_flag g_installed;
std::atomic<ReadProgressHook> g_progressHook{nullptr};

// Hands a signal that is not ours to whoever handled SIGBUS before us; with
// no handler before, the default action ends the process as it would have.
void PassOn(int signal, siginfo_t* info, void* context)
{
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // Returning retries the faulting access, which now takes the default action.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
}

// SIGBUS is synchronous: it arrives on the thread whose read faulted, so the
// load worker and the pool's threads are covered by this one handler. The
// faulting page and everything after it in the mapping become zero pages
// (the file ends before them anyway), and the read that faulted runs again.
void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin)
            continue;
        const std::uintptr_t end = slot.end.load(std::memory_order_relaxed);
        if (address >= end)
            continue;
        const std::uintptr_t page = address & ~(g_pageSize - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        slot.cut.store(1, std::memory_order_relaxed);
        return;
    }
    PassOn(signal, info, context);
}

void Install()
{
    g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

GuardSlot GuardMapping(const std::uint8_t* begin, std::size_t size)
{
    std::call_once(g_installed, Install);
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        Slot& slot = g_slots[i];
        int free = 0;
        if (!slot.taken.compare_exchange_strong(free, 1))
            continue;
        const auto first = reinterpret_cast<std::uintptr_t>(begin);
        slot.cut.store(0, std::memory_order_relaxed);
        slot.end.store((first + size + g_pageSize - 1) & ~(g_pageSize - 1), std::memory_order_relaxed);
        slot.begin.store(first, std::memory_order_release);
        return static_cast<GuardSlot>(i);
    }
    return -1;
}

bool MappingWasCut(GuardSlot slot)
{
    return slot >= 0 && g_slots[static_cast<std::size_t>(slot)].cut.load(std::memory_order_relaxed) != 0;
}

void UnguardMapping(GuardSlot slot)
{
    if (slot < 0)
        return;
    Slot& s = g_slots[static_cast<std::size_t>(slot)];
    s.begin.store(0, std::memory_order_release);
    s.taken.store(0, std::memory_order_release);
}

void SetReadProgressHook(ReadProgressHook hook) { g_progressHook.store(hook); }

void ReportReadProgress(std::size_t offset)
{
    if (const ReadProgressHook hook = g_progressHook.load(std::memory_order_relaxed))
        hook(offset);
}

}  // namespace xfile
