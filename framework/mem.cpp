#include "framework/mem.h"
