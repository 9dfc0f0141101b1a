// Shared by the item list's sources: painting and tooltips (itemlist_paint.cpp) and the rows,
// layout, focus, keys, mouse and scrolling (itemlist.cpp).
#pragma once

#include "framework/itemlist.h"

// The UI font the labels are drawn and measured with.
enum : int { NKITEM_LABELFONT = 100, NKITEM_VALUEFONT = 104 };
// Pixels per nesting level and of one vertical line step.
enum : int32_t { NKITEM_INDENT = 12, NKITEM_LINESTEP = 16 };

// The first index into m_pShown whose row's bottom lies below y (m_nShown when none).
int32_t ItemList_FirstShownBelow(const CNkItemList* list, int32_t y);
// WM_PAINT: the rows in the update band, through an off-screen bitmap.
void ItemList_Paint(CNkItemList* list);
// TTN_SHOW from the list's tooltip: places it over the cut label; TRUE when it did.
BOOL ItemList_OnTooltipShow(CNkItemList* list, const NMHDR* header);
// Whether the keyboard focus is the list or one of its descendants.
bool ItemList_HasFocus(const CNkItemList* list);
// The visible band of the client area in content coordinates.
void ItemList_VisibleBand(const CNkItemList* list, int32_t* top, int32_t* bottom);
