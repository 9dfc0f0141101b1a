// The crash guard. The compiler has no structured exception handling, so a vectored handler that
// runs first for every exception of the process looks for a guard armed on the faulting thread and
// resumes that guard's caller at the point it armed it. A guard around code of others instead puts
// a handler frame of its own on the thread's chain: it is asked only after the frames of that code
// passed the exception on, so that a plug-in that throws and catches inside itself goes on.
#include "nkguard.h"

namespace {

// A frame of the thread's chain of exception handlers, as the system walks it.
struct tHANDLERFRAME {
    tHANDLERFRAME* next;
    void* handler;
};

struct tGUARDFRAME {
    tHANDLERFRAME chain;         // first: the handler finds its guard from the frame it is given
    void* jump[5];               // the compiler's own set-jump buffer
    tGUARDFRAME* outer;
    DWORD code;
    int any;                     // code of others: everything its own frames did not handle
    void* handlers;              // the thread's exception handler chain when the guard was armed
};

const DWORD g_tls = TlsAlloc();
INIT_ONCE g_installed = INIT_ONCE_STATIC_INIT;

bool IsFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return true;
    }
    return false;
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* pointers)
{
    if (g_tls == TLS_OUT_OF_INDEXES)
        return EXCEPTION_CONTINUE_SEARCH;
    tGUARDFRAME* f = static_cast<tGUARDFRAME*>(TlsGetValue(g_tls));
    if (!f)
        return EXCEPTION_CONTINUE_SEARCH;
    // Code of others is answered by the guard's own frame, once its handlers had their turn.
    if (f->any || !IsFault(pointers->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    f->code = pointers->ExceptionRecord->ExceptionCode;
    TlsSetValue(g_tls, f->outer);
    __builtin_longjmp(f->jump, 1);
}

// The guard's frame on the chain: whatever reaches it would end the process (a C++ exception of
// another compiler, any code raised, a fault). The frames above it unwind first, so that the code
// of others runs its own clean-up, and the guard's caller resumes.
extern "C" EXCEPTION_DISPOSITION __cdecl ForeignHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    tGUARDFRAME* f = reinterpret_cast<tGUARDFRAME*>(frame);
    f->code = record->ExceptionCode;
    RtlUnwind(frame, nullptr, record, nullptr);
    TlsSetValue(g_tls, f->outer);
    __builtin_longjmp(f->jump, 1);
}

BOOL CALLBACK Install(PINIT_ONCE, PVOID, PVOID*)
{
    return AddVectoredExceptionHandler(1, GuardHandler) != nullptr;
}

// The head of the thread's chain of handler frames (the first word of its thread block).
void* HandlerChain()
{
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetHandlerChain(void* head)
{
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

// Kept out of line so that the set-jump frame is this function's own.
__attribute__((noinline)) uint32_t Run(tGUARDFRAME* f, PFNNKGUARDED fn, void* context, int32_t* result)
{
    // Code of other compilers registers handler frames on the stack; after a fault they lie in the
    // part of the stack left behind, so the chain goes back to what it was.
    f->handlers = HandlerChain();
    if (__builtin_setjmp(f->jump) == 0) {
        if (f->any) {
            f->chain.next = static_cast<tHANDLERFRAME*>(f->handlers);
            f->chain.handler = reinterpret_cast<void*>(ForeignHandler);
            SetHandlerChain(&f->chain);
        }
        TlsSetValue(g_tls, f);
        int32_t r = fn(context);
        TlsSetValue(g_tls, f->outer);
        if (f->any)
            SetHandlerChain(f->handlers);
        if (result)
            *result = r;
        return 0;
    }
    SetHandlerChain(f->handlers);
    return f->code ? f->code : EXCEPTION_ACCESS_VIOLATION;
}

} // namespace

namespace {

uint32_t Guard(PFNNKGUARDED fn, void* context, int32_t* result, int any)
{
    if (!fn)
        return static_cast<uint32_t>(E_POINTER);
    if (g_tls == TLS_OUT_OF_INDEXES || !InitOnceExecuteOnce(&g_installed, Install, nullptr, nullptr)) {
        // Without a guard the call runs plainly.
        int32_t r = fn(context);
        if (result)
            *result = r;
        return 0;
    }
    tGUARDFRAME f = {};
    f.outer = static_cast<tGUARDFRAME*>(TlsGetValue(g_tls));
    f.any = any;
    return Run(&f, fn, context, result);
}

} // namespace

uint32_t NKCALL NkGuard_Call(PFNNKGUARDED fn, void* context, int32_t* result)
{
    return Guard(fn, context, result, 0);
}

uint32_t NKCALL NkGuard_CallForeign(PFNNKGUARDED fn, void* context, int32_t* result)
{
    return Guard(fn, context, result, 1);
}
