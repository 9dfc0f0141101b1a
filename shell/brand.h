// The product record: the names the program presents itself under and its main images.
#pragma once

#include <stdint.h>

enum { BRAND_SHORTNAME = 0, BRAND_FULLNAME = 1, BRAND_PRODUCTID = 2 };
enum { BRAND_RES_ICON = 0, BRAND_RES_SPLASH = 1, BRAND_RES_ABOUT = 2 };

struct tPRODUCTINFO {
    const wchar_t* fullName;
    const wchar_t* shortName;
    const wchar_t* productId;
    uint32_t iconId;            // icon group of the main window
    uint32_t splashId;          // PNG image of the splash
    uint32_t splashIdLocale1;   // the splash for user-interface locale 1
    uint32_t aboutId;           // bitmap of the about box
};

// 0 short name, 1 full name, 2 product id; any other kind gives an empty text (never null).
const wchar_t* Brand_GetName(int kind);
// 0 the main window icon, 1 the splash image, 2 the about-box image.
uint32_t Brand_GetResourceId(int index);
