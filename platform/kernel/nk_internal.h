// Shared inside the kernel library only.
#pragma once
#include <wchar.h>

// The decimal and thousands separators of the "$" conversions (each at most 4 characters + 0).
void NkInternal_GetNumberSeparators(wchar_t (&decimal)[5], wchar_t (&thousand)[5]);
