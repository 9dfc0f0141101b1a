// The disc image recorder's share of the CD layer: its disc, and where it writes.
#pragma once

#include <string>

#include "nkcd.h"

// The blank disc's room: 80 minutes of audio.
inline uint32_t CdImage_Capacity() { return 80u * 60u * 75u; }
// The path the recorder's dialogs offer first.
std::wstring CdImage_DefaultPath();
// True with the table of contents while an image is inserted.
bool CdImage_IsInserted(tCDRTOC* toc);
// Disc sectors of the inserted image.
int32_t CdImage_ReadSectors(uint32_t first, uint32_t count, void* buffer);
