/* The kernel's menu manager: owner-drawn popup menu items with command images, in two looks and the
   colours its owner gives. The kernel side is a C object; CNkMenuManager below wraps it for C++
   owners, who override the image, menu-state and accelerator questions. */
#pragma once
#include "nkbase.h"
#include <commctrl.h>

/* Values of the info record's colour words: a COLORREF, a system colour index with this bit set in
   the low 24 bits, or NKMENU_COLOR_DEFAULT for the manager's own choice. */
#define NKMENU_COLOR_SYSTEM  0x4000000u
#define NKMENU_COLOR_DEFAULT 0xFFFFFFFFu

/* The twelve colour words, in their stored order. */
enum {
    NKMENU_CLR_BACKGROUND = 0,  /* the menu's face */
    NKMENU_CLR_TEXT,            /* item text */
    NKMENU_CLR_GUTTER,          /* the image column (new look) */
    NKMENU_CLR_GUTTEREDGE,      /* the line right of the image column (new look) */
    NKMENU_CLR_SELECTION,       /* the selected item's fill */
    NKMENU_CLR_SELECTIONFRAME,  /* its frame (new look) */
    NKMENU_CLR_SELECTEDTEXT,    /* the selected item's text */
    NKMENU_CLR_DISABLEDTEXT,    /* text of a greyed item */
    NKMENU_CLR_SEPARATOR,       /* separator lines */
    NKMENU_CLR_CHECK,           /* the box behind a checked item's image or mark */
    NKMENU_CLR_CHECKFRAME,      /* its frame */
    NKMENU_CLR_CHECKMARK,       /* the tick or bullet of a checked item without an image */
    NKMENU_CLR_COUNT
};

/* The info record: word 0 selects the new look (non-zero) or the classic one; words 1-12 are the
   colour words above. */
typedef struct _nkmenuman_info {
    uint32_t newMenus;
    uint32_t colors[NKMENU_CLR_COUNT];
} tNKMENUMANINFO;

/* The shared image lists the items' images come from; the manager never frees them. */
typedef struct tNKMENUIMAGES {
    int32_t    width, height;
    HIMAGELIST normal, hot, disabled;
} tNKMENUIMAGES;

/* The owner's answers. */
typedef struct tNKMENUMANOPS {
    /* The image of a command, -1 for none. */
    int  (NKCALL* getImageIndex)(void* owner, UINT command);
    /* Called before a popup gets its images. */
    void (NKCALL* initMenuState)(void* owner, HWND window, HMENU menu);
    /* Non-zero when it filled the command's accelerator. */
    int  (NKCALL* getAcceleratorInfo)(void* owner, UINT command, ACCEL* accel);
} tNKMENUMANOPS;

typedef struct tNKMENUMAN tNKMENUMAN;

NKAPI tNKMENUMAN* NKCALL NkMenuMan_Create(const tNKMENUMANOPS* ops, void* owner);
/* Restores every item still holding an image and frees the manager. */
NKAPI void NKCALL NkMenuMan_Destroy(tNKMENUMAN* mm);
/* 0 when ready; negative on failure. The fonts are made on first use. */
NKAPI int32_t NKCALL NkMenuMan_Init(tNKMENUMAN* mm);
/* Restores the items still holding images and releases the fonts. */
NKAPI void NKCALL NkMenuMan_DeInit(tNKMENUMAN* mm);
NKAPI void NKCALL NkMenuMan_SetInfo(tNKMENUMAN* mm, const tNKMENUMANINFO* info);
NKAPI void NKCALL NkMenuMan_GetInfo(const tNKMENUMAN* mm, tNKMENUMANINFO* info);
NKAPI void NKCALL NkMenuMan_SetImages(tNKMENUMAN* mm, const tNKMENUIMAGES* images);
/* Menus measure their owner-drawn items again (after a font or colour change). */
NKAPI void NKCALL NkMenuMan_RefreshMenus(tNKMENUMAN* mm, HMENU menu);
/* The items of a popup become owner-drawn with their command's image; items already owner-drawn by
   someone else, bitmap items and a menu that has them already are left as they are. With recursive
   set the submenus too. Answers the number of items converted. */
NKAPI int32_t NKCALL NkMenuMan_AddButtons(tNKMENUMAN* mm, HMENU menu, int recursive);
/* Gives the items their own look back; answers the number restored. */
NKAPI int32_t NKCALL NkMenuMan_FreeButtons(tNKMENUMAN* mm, HMENU menu, int recursive);
/* Measures or draws an item the manager converted: non-zero when it was one (else the caller's). */
NKAPI int NKCALL NkMenuMan_OnMeasureItem(tNKMENUMAN* mm, HWND window, MEASUREITEMSTRUCT* mis);
NKAPI int NKCALL NkMenuMan_OnDrawItem(tNKMENUMAN* mm, HWND window, const DRAWITEMSTRUCT* dis);
/* A key pressed in an open popup whose items it converted: the WM_MENUCHAR answer, or 0 when no
   item of it has that mnemonic. */
NKAPI LRESULT NKCALL NkMenuMan_OnMenuChar(tNKMENUMAN* mm, WCHAR key, HMENU menu);
/* The menu font, or its bold form (for the default item). */
NKAPI HFONT NKCALL NkMenuMan_GetFont(tNKMENUMAN* mm, int bold);
/* The image an item it converted shows, -1 for none or for an item it did not convert. */
NKAPI int NKCALL NkMenuMan_GetItemImage(const tNKMENUMAN* mm, HMENU menu, UINT position);

#ifdef __cplusplus
/* The manager for C++ owners. A derived class overrides the three questions; the rest forwards. */
class CNkMenuManager {
public:
    CNkMenuManager() : m_kernel(NkMenuMan_Create(&s_ops, this)) {}
    virtual ~CNkMenuManager() { NkMenuMan_Destroy(m_kernel); }
    CNkMenuManager(const CNkMenuManager&) = delete;
    CNkMenuManager& operator=(const CNkMenuManager&) = delete;

    virtual int  MenuMan_GetImageIndex(UINT) { return -1; }
    virtual void MenuMan_InitMenuState(HWND, HMENU) {}
    virtual int  MenuMan_GetAcceleratorInfo(UINT, ACCEL*) { return 0; }

    int32_t MenuMan_Init() { return m_kernel ? NkMenuMan_Init(m_kernel) : (int32_t)0x8007000E; }
    void    MenuMan_DeInit() { NkMenuMan_DeInit(m_kernel); }
    void    MenuMan_SetInfo(const tNKMENUMANINFO* info) { NkMenuMan_SetInfo(m_kernel, info); }
    void    RefreshMenus(HMENU menu) { NkMenuMan_RefreshMenus(m_kernel, menu); }
    int     OnMeasureItem(HWND window, MEASUREITEMSTRUCT* mis) { return NkMenuMan_OnMeasureItem(m_kernel, window, mis); }
    int     OnDrawItem(HWND window, const DRAWITEMSTRUCT* dis) { return NkMenuMan_OnDrawItem(m_kernel, window, dis); }
    LRESULT OnMenuChar(WCHAR key, HMENU menu) { return NkMenuMan_OnMenuChar(m_kernel, key, menu); }
    int32_t AddButtons(HMENU menu, int recursive) { return NkMenuMan_AddButtons(m_kernel, menu, recursive); }
    int32_t FreeButtons(HMENU menu, int recursive) { return NkMenuMan_FreeButtons(m_kernel, menu, recursive); }
    HFONT   GetMenuFont(int bold) { return NkMenuMan_GetFont(m_kernel, bold); }
    tNKMENUMAN* Kernel() const { return m_kernel; }

protected:
    void SetImages(const tNKMENUIMAGES* images) { NkMenuMan_SetImages(m_kernel, images); }

private:
    static int NKCALL ImageIndex(void* owner, UINT command)
    {
        return static_cast<CNkMenuManager*>(owner)->MenuMan_GetImageIndex(command);
    }
    static void NKCALL InitState(void* owner, HWND window, HMENU menu)
    {
        static_cast<CNkMenuManager*>(owner)->MenuMan_InitMenuState(window, menu);
    }
    static int NKCALL Accelerator(void* owner, UINT command, ACCEL* accel)
    {
        return static_cast<CNkMenuManager*>(owner)->MenuMan_GetAcceleratorInfo(command, accel);
    }
    static constexpr tNKMENUMANOPS s_ops = {ImageIndex, InitState, Accelerator};

    tNKMENUMAN* m_kernel;
};
#endif
