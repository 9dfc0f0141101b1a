// The Event Properties sheet: one timeline event's switches, take name, stretch and rate.
#pragma once

#include <windows.h>

#include "result.h"

struct tEVENT;

// Runs the sheet modally over the owner for an audio or video event; the whole sheet is one undo
// step of the current project. 0x80070057 without an event, 0x8000FFFF for another kind of event or
// when a page cannot be made; else the result of saving the event's before-image.
[[nodiscard]] NKRESULT EventProperties_Show(HWND owner, tEVENT* event);
