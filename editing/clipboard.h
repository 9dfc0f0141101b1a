// The timeline clipboard as the rest of the program sees it: the formats it announces on the
// Windows clipboard, the summary record it places there, and the services the model calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tEVENT;

// Registered by the frame at start-up; everyone else registers the same names for their numbers.
#define TOVIN_CLIPFMT_DATA  L"Zarn Tovin Data 5.0"
#define TOVIN_CLIPFMT_META  L"Zarn Tovin Meta-Data 5.0"

// Item kinds of the clip list.
enum : int32_t { CLIPITEM_HEADER = 48, CLIPITEM_EVENT = 49, CLIPITEM_ENVRANGE = 50, CLIPITEM_MEDIAREF = 51,
                 CLIPITEM_FXKEYCOUNT = 52 };

// The summary placed under the meta-data format when the timeline copies (52 bytes): what another
// window can know of the copy without reading the data.
struct tTVCLIPMETA {
    int32_t  nKindEntries;      // at most 8
    int32_t  kinds[8];          // the first item's kind and every change of kind, in list order
    uint32_t dwProcessId;       // of the copying process
    int32_t  nItems;            // header included
    int32_t  nVideoClips;       // event clips of video events
    int32_t  nAudioClips;       // event clips of audio events
};
static_assert(sizeof(tTVCLIPMETA) == 52, "the meta-data record is 52 bytes");

// Frees the view's clip list and empties the system clipboard when the view owns it. No clipboard
// yet: a no-op.
void TrackView_ClearClipboard(tTRACKVIEW* view);

// The summary of a clip list of the given kinds in list order.
void     ClipMeta_Build(tTVCLIPMETA* meta, const int32_t* kinds, int32_t count, int32_t videoClips,
                        int32_t audioClips);
// Places the summary under the meta-data format; the clipboard is open already. The data format is
// not offered: the clip list lives in this program.
NKRESULT Clipboard_WriteMeta(const tTVCLIPMETA* meta);
// The summary on the Windows clipboard, whoever copied it; false when there is none.
bool     Clipboard_ReadMeta(tTVCLIPMETA* meta);

// Paste Event Attributes: the switches, envelopes and properties of the copied event onto every
// selected event, one undo step. Available when the clipboard holds exactly one event clip and the
// selected events are all of its type.
bool     TrackView_CanPasteAttributes(tTRACKVIEW* view);
NKRESULT TrackView_PasteEventAttributes(tTRACKVIEW* view);
// The copied event's attributes onto an event of the same type (the caller saved it and holds the
// project lock).
NKRESULT Event_ApplyClipAttributes(tEVENT* event, const tEVENT* clip);
NKRESULT Event_ApplyClipTypeProps(tEVENT* event, const tEVENT* clip);
