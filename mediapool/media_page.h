// The media Properties page for a sheet of another window (the Event Properties sheet).
#pragma once

#include <windows.h>
#include <commctrl.h>

struct tMEDIA;
struct tMEDIAPAGESTATE;

// The page over the media, its record into state (freed with MediaPage_Destroy after the sheet
// ran, or after the page was destroyed unused); null without a media or when it cannot be made.
HPROPSHEETPAGE MediaPage_Create(tMEDIA* media, tMEDIAPAGESTATE** state);
void MediaPage_Destroy(tMEDIAPAGESTATE* state);
