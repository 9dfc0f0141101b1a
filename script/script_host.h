// Script host services the model calls.
#pragma once

// Marks a change position (1-18) of the running script's change-flag text. No script host runs yet:
// a no-op.
void ScriptHost_FlagChange(int position);
