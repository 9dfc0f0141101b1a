/* The whole C interface of the kernel library. */
#pragma once
#include "nkbase.h"
#include "nkdib.h"
#include "nkerror.h"
#include "nkkernel.h"
#include "nklang.h"
#include "nklist.h"
#include "nkmetric.h"
#include "nknumber.h"
#include "nkprintf.h"
#include "nkqueue.h"
#include "nkriff.h"
#include "nktime.h"
