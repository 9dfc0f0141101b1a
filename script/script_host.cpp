#include "script/script_host.h"

void ScriptHost_FlagChange(int)
{
}
