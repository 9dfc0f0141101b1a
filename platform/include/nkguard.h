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
/* The same for code of others (plug-ins): an exception it raises with an error code (severity
   bits 11, such as 0xE0000001) ends the function too. */
NKAPI uint32_t NKCALL NkGuard_CallForeign(PFNNKGUARDED function, void* context, int32_t* result);
