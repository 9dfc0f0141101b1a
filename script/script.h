// Services of the script host that the shell's frame and dispatcher call.
#pragma once

#include "script/script_host.h"
