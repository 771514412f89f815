// The crash report on Windows: an unhandled-exception filter writes the fault
// and, from the fault's context, the crashing thread's stack, then suspends
// every other thread of the process in turn and walks its stack from its
// context. Stacks are unwound with the x64 unwind tables every module
// carries (RtlLookupFunctionEntry, RtlVirtualUnwind), so no debugging
// library is needed; each frame names its module and offset, and the
// nearest exported symbol below it where the module's exports give one.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/crash_handler.h"
#include "wide_text.h"

namespace crash_handler {
namespace {

HANDLE g_file = INVALID_HANDLE_VALUE;
std::atomic<bool> g_crashing{false};
constexpr int kFrames = 64;
constexpr DWORD HEAP_CORRUPTION = 0xC0000374;
// The code this handler raises for abort(): a customer code (bit 29 set).
constexpr DWORD ABORT_CODE = 0xE0000ABD;

void put(const char* s) {
    DWORD written = 0;
    WriteFile(g_file, s, static_cast<DWORD>(std::strlen(s)), &written, nullptr);
}

// The module that holds `addr`, its base and its file name, without
// allocating (the heap may be what broke).
bool module_of(DWORD64 addr, HMODULE& module, char* name, size_t size) {
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(addr), &module)) {
        return false;
    }
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    const wchar_t* base = path;
    for (DWORD i = 0; i < n; ++i) {
        if (path[i] == L'\\' || path[i] == L'/') {
            base = path + i + 1;
        }
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, base, static_cast<int>(path + n - base), name,
                                          static_cast<int>(size) - 1, nullptr, nullptr);
    name[bytes > 0 ? bytes : 0] = '\0';
    return true;
}

// The exported name nearest below `addr` in a loaded module, and its offset.
const char* nearest_export(HMODULE module, DWORD64 addr, DWORD64& offset) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0 || dir.Size == 0) {
        return nullptr;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const DWORD64 rva = addr - reinterpret_cast<DWORD64>(base);
    const char* best = nullptr;
    DWORD best_rva = 0;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        if (ordinals[i] >= exports->NumberOfFunctions) {
            continue;
        }
        const DWORD f = functions[ordinals[i]];
        const bool forwarder = f >= dir.VirtualAddress && f < dir.VirtualAddress + dir.Size;
        if (!forwarder && f <= rva && f >= best_rva) {
            best_rva = f;
            best = reinterpret_cast<const char*>(base + names[i]);
        }
    }
    offset = rva - best_rva;
    return best;
}

// One frame into `line`: "  #n 0xADDR module+0xOFF (symbol+0xOFF)". No
// allocation: it runs inside the fault filter.
void frame_line(int index, DWORD64 pc, char* line, size_t size) {
    char module_name[MAX_PATH];
    HMODULE module = nullptr;
    int n = std::snprintf(line, size, "  #%d 0x%016llx", index, static_cast<unsigned long long>(pc));
    if (n > 0 && static_cast<size_t>(n) < size && module_of(pc, module, module_name, sizeof module_name)) {
        n += std::snprintf(line + n, size - n, " %s+0x%llx", module_name,
                           static_cast<unsigned long long>(pc - reinterpret_cast<DWORD64>(module)));
        DWORD64 offset = 0;
        const char* symbol = nearest_export(module, pc, offset);
        if (symbol != nullptr && static_cast<size_t>(n) < size) {
            n += std::snprintf(line + n, size - n, " (%s+0x%llx)", symbol, static_cast<unsigned long long>(offset));
        }
    }
    if (n > 0 && static_cast<size_t>(n) < size - 1) {
        line[n] = '\n';
        line[n + 1] = '\0';
    }
}

// Walks a stack from a context with the unwind tables; frames of code
// without unwind data (a leaf function) return through the stack pointer.
void write_stack(CONTEXT context) {
    for (int i = 0; i < kFrames && context.Rip != 0; ++i) {
        char line[512];
        frame_line(i, context.Rip, line, sizeof line);
        put(line);
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        if (function == nullptr) {
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        PVOID handler_data = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data, &establisher,
                         nullptr);
    }
}

const char* fault_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "EXCEPTION_ACCESS_VIOLATION (access violation)";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "EXCEPTION_ILLEGAL_INSTRUCTION (illegal instruction)";
        case EXCEPTION_STACK_OVERFLOW:
            return "EXCEPTION_STACK_OVERFLOW (stack overflow)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "EXCEPTION_INT_DIVIDE_BY_ZERO (arithmetic fault)";
        case EXCEPTION_IN_PAGE_ERROR:
            return "EXCEPTION_IN_PAGE_ERROR (bus error)";
        case EXCEPTION_BREAKPOINT:
            return "EXCEPTION_BREAKPOINT (trap)";
        case EXCEPTION_PRIV_INSTRUCTION:
            return "EXCEPTION_PRIV_INSTRUCTION (illegal instruction)";
        case HEAP_CORRUPTION:
            return "STATUS_HEAP_CORRUPTION (heap corruption)";
        case ABORT_CODE:
            return "abort";
        default:
            return "unhandled exception";
    }
}

void write_other_threads() {
    const DWORD self = GetCurrentThreadId();
    const DWORD pid = GetCurrentProcessId();
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        return;
    }
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t)) {
        if (t.th32OwnerProcessID != pid || t.th32ThreadID == self) {
            continue;
        }
        char head[64];
        std::snprintf(head, sizeof head, "Thread %lu:\n", static_cast<unsigned long>(t.th32ThreadID));
        put(head);
        const HANDLE thread =
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, t.th32ThreadID);
        if (thread == nullptr) {
            put("  (no stack: the thread cannot be opened)\n\n");
            continue;
        }
        if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
            CONTEXT context{};
            context.ContextFlags = CONTEXT_FULL;
            if (GetThreadContext(thread, &context)) {
                write_stack(context);
            } else {
                put("  (no stack: the thread's context cannot be read)\n");
            }
            ResumeThread(thread);
        }
        CloseHandle(thread);
        put("\n");
    }
    CloseHandle(snap);
}

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
    if (g_crashing.exchange(true)) {
        return EXCEPTION_CONTINUE_SEARCH;  // a fault while reporting: let the process end
    }
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    char line[256];
    std::snprintf(line, sizeof line, "\n=== Fatal fault: %s, code 0x%08lx at address 0x%016llx",
                  fault_name(record->ExceptionCode), static_cast<unsigned long>(record->ExceptionCode),
                  reinterpret_cast<unsigned long long>(record->ExceptionAddress));
    put(line);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        std::snprintf(line, sizeof line, " (%s 0x%016llx)",
                      kind == 0   ? "reading"
                      : kind == 1 ? "writing"
                                  : "executing",
                      static_cast<unsigned long long>(record->ExceptionInformation[1]));
        put(line);
    }
    std::snprintf(line, sizeof line, ", unix time %lld, pid %lu ===\nCrashing thread: Thread %lu:\n",
                  static_cast<long long>(std::time(nullptr)), static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetCurrentThreadId()));
    put(line);
    write_stack(*info->ContextRecord);
    put("\n");
    write_other_threads();
    put("=== end of report ===\n");
    FlushFileBuffers(g_file);
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() ends the process without an exception: report it as one.
void on_abort(int) {
    RaiseException(ABORT_CODE, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

}  // namespace

bool install(const std::string& path) {
    const HANDLE f =
        CreateFileW(wide_text::from_utf8(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return false;
    }
    g_file = f;
    // Room for the filter to run on the thread whose stack overflowed.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(on_fault);
    std::signal(SIGABRT, on_abort);
    return true;
}

std::string current_stack(int skip) {
    void* frames[kFrames];
    const USHORT n = RtlCaptureStackBackTrace(static_cast<DWORD>(1 + skip), kFrames, frames, nullptr);
    std::string out;
    // The capture may run on past the thread's first frame: stop at a null one.
    for (USHORT i = 0; i < n && frames[i] != nullptr; ++i) {
        char line[512];
        frame_line(i, reinterpret_cast<DWORD64>(frames[i]), line, sizeof line);
        out += line;
    }
    return out;
}

}  // namespace crash_handler
