/* The crash guard: runs a function so that a processor fault inside it (an access violation, an
   in-page error, a divide by zero, an illegal instruction) ends the function and is answered as the
   exception's code instead of ending the process. Guards nest on each thread. The guarded function
   must neither throw nor register frames of its own that the fault would skip (it reads memory that
   may be gone; it does not take locks or allocate). */
#pragma once
#include "nkbase.h"

typedef int32_t(NKCALL* PFNNKGUARDED)(void* context);

/* 0 when the function returned (its result in *result), else the exception code of the fault. */
NKAPI uint32_t NKCALL NkGuard_Call(PFNNKGUARDED function, void* context, int32_t* result);
/* The same for code of others (plug-ins): any exception that its own handlers leave unhandled ends
   the function too (a C++ exception of another compiler, a code it raises, a fault), after the
   frames it put on the thread's handler chain have unwound. */
NKAPI uint32_t NKCALL NkGuard_CallForeign(PFNNKGUARDED function, void* context, int32_t* result);

#ifdef __cplusplus
#include <type_traits>

/* A callable (a lambda with its captures) under the foreign guard: 0, or the exception's code. */
template <class F>
uint32_t NkGuard_CallForeignFn(F&& fn, int32_t* result = nullptr)
{
    using tFN = std::remove_reference_t<F>;
    struct tTHUNK {
        static int32_t NKCALL Run(void* context) { return (*static_cast<tFN*>(context))(); }
    };
    return NkGuard_CallForeign(tTHUNK::Run, const_cast<void*>(static_cast<const void*>(&fn)), result);
}
#endif
