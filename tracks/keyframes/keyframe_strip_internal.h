// Between the strip's painting half and its editing half.
#pragma once

#include "tracks/keyframes/keyframe_strip.h"

LRESULT KeyframeStrip_KeysMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT KeyframeStrip_KeysMessage(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT KeyframeStrip_HeaderMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
const tTVOWNERCALLBACKS* KeyframeStrip_OwnerCallbacks();
// The current row clamped to the rows (0 with none).
int  KeyframeStrip_CurrentRow(const tKEYFRAMESTRIP* strip);
void KeyframeStrip_FreeClipList(tKEYFRAMESTRIP* strip);
void KeyframeStrip_EmptyClipList(tKEYFRAMESTRIP* strip);
// The corner toolbar shows the Sync Cursor state; and the tip of each button.
void KeyframeStrip_UpdateCornerToolbar(tKEYFRAMESTRIP* strip);
const wchar_t* KeyframeStrip_CornerTip(int command);
