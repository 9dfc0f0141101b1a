/*
 * Turns a key-down message into a command, using the bindings of the focused tool window first and
 * the Global list second. A two-key binding takes two calls: the first stores the pending chord in
 * the state from KeyMap_GetChord, the next key in the same window completes or drops it. Matched
 * commands are delivered synchronously, and the return value tells the caller whether the key was
 * used up.
 */
#include "shell/keymap.h"

#include "model/app_state.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"

namespace {

void DropChord()
{
    tKEYCHORD* chord = KeyMap_GetChord();
    if (chord->pending)
        App_OrChanges(&g_PendingChanges, CHG_KEYCHORD);
    *chord = {};
}

// Sends a matched command: to the tool window's keyboard-command operation (or its window procedure),
// or for the Global list to the frame.
void Deliver(tDOCKITEM* item, int command, int modifiers, LPARAM lParam)
{
    // The low word is the command and the high word the modifiers with bit 0 set, so it is never 0
    // as it is for a menu choice: command 0x1234 without modifiers gives 0x00011234.
    const WPARAM wParam = (WPARAM)(uint16_t)command | ((WPARAM)(modifiers | 1) << 16);
    if (item) {
        if (item->ops && item->ops->keyCommand)
            item->ops->keyCommand(item, command, (uint32_t)modifiers, lParam);
        else if (item->ops && item->ops->wndProc)
            item->ops->wndProc(item, WM_COMMAND, wParam, 0);
        return;
    }
    if (g_MainFrame && g_MainFrame->hwnd)
        SendMessageW(g_MainFrame->hwnd, WM_COMMAND, wParam, 0);
}

} // namespace

int KeyMap_ContextOfSlot(int slot)
{
    switch (slot) {
    case 0: return KEYCTX_TRACKVIEW;
    case 1: return KEYCTX_EXPLORER;
    case 2: return KEYCTX_TRIMMER;
    case 3: return KEYCTX_MIXER;
    case 6: return KEYCTX_EDITDETAILS;
    case 7: return KEYCTX_TRANSITIONS;
    case 8: return KEYCTX_FILTERS;
    case 9: return KEYCTX_GENERATORS;
    case 10: return KEYCTX_PLUGINMANAGER;
    case 11: return KEYCTX_SCOPES;
    case 15: return KEYCTX_TRACKMOTION;
    default: return -1;
    }
}

int KeyMap_TranslateMessage(int focusedSlot, MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return 0;
    const int key = (int)msg->wParam;
    // Leaves before the chord is touched, so pressing Ctrl or Shift on the way to the second key
    // does not cancel it.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU)
        return 0;
    const int modifiers = KeyMap_CurrentModifiers();
    tKEYCHORD* chord = KeyMap_GetChord();
    // The query: this key, or the second key of a chord begun in this same window.
    int first = key, second = 0, queryMods = modifiers;
    bool chordQuery = false;
    if (chord->pending) {
        if (msg->hwnd == chord->window) {
            first = (int)(chord->pending & 0xFFFF);
            second = key;
            // The modifiers are those held with the first key; the ones held with the second are
            // not compared.
            queryMods = (int)(chord->pending >> 16);
            chordQuery = true;
        } else {
            DropChord();
        }
    }
    const tKEYBINDING* hit = nullptr;
    tDOCKITEM* owner = nullptr;
    tKEYLIST* hitList = nullptr;
    // The list that began the chord is asked first, so the chord ends in the tool window where it
    // started.
    if (chordQuery && chord->list) {
        hit = KeyMap_FindBinding(chord->list, first, second, queryMods);
        if (hit) {
            owner = static_cast<tDOCKITEM*>(chord->toolWindow);
            hitList = chord->list;
        }
    }
    if (!hit && focusedSlot >= 0 && focusedSlot < 20) {
        tDOCKITEM* item = MainFrame_FindDockItemBySlot((uint32_t)focusedSlot);
        if (item && (item->flags & DIF_KEYSTOVIEW))
            item = MainFrame_FindDockItemBySlot(0);
        if (item) {
            tKEYLIST* list = KeyMap_GetContextList(KeyMap_ContextOfSlot((int)item->slot));
            if (list && (hit = KeyMap_FindBinding(list, first, second, queryMods)) != nullptr) {
                owner = item;
                hitList = list;
            }
        }
    }
    if (!hit) {
        tKEYLIST* global = KeyMap_GetContextList(KEYCTX_GLOBAL);
        if ((hit = KeyMap_FindBinding(global, first, second, queryMods)) != nullptr) {
            owner = nullptr;
            hitList = global;
        }
    }
    if (!hit) {
        DropChord();
        // A wrong second key is swallowed; an unbound single key goes on to its window.
        return chordQuery ? 1 : 0;
    }
    // A window that reads its own keys gets its plainly bound keys itself.
    if (owner && !chordQuery && (owner->flags & DIF_OWNKEYS))
        return 0;
    if (!chordQuery && hit->secondKey != 0) {
        chord->pending = (uint32_t)key | ((uint32_t)modifiers << 16);
        chord->list = hitList;
        chord->window = msg->hwnd;
        chord->toolWindow = owner;
        App_OrChanges(&g_PendingChanges, CHG_KEYCHORD);
        return 1;
    }
    // Cleared before delivery, because the command may pump messages that come back here.
    DropChord();
    Deliver(owner, hit->command, queryMods, msg->lParam);
    return 1;
}
