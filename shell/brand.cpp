/*
 * Looks up the program's names and image resource ids by number in one constant record; an unknown
 * number gives an empty text or 0.
 */
#include "shell/brand.h"

namespace {

// Filled by position: the order must follow the fields of tPRODUCTINFO.
const tPRODUCTINFO g_Product = {
    L"Zarn Tovin 5.0",
    L"Tovin",
    L"tovinvideo",
    264,
    159,
    181,
    167,
};

const wchar_t g_EmptyName[] = L"";

// The kernel reports user-interface locale 1 for the localised splash; this build has one locale.
int UiLocale()
{
    return 0;
}

} // namespace

const wchar_t* Brand_GetName(int kind)
{
    switch (kind) {
    case BRAND_SHORTNAME: return g_Product.shortName;
    case BRAND_FULLNAME:  return g_Product.fullName;
    case BRAND_PRODUCTID: return g_Product.productId;
    default:              return g_EmptyName;
    }
}

uint32_t Brand_GetResourceId(int index)
{
    switch (index) {
    case BRAND_RES_ICON:   return g_Product.iconId;
    // UiLocale answers 0, so this gives 159.
    case BRAND_RES_SPLASH: return UiLocale() == 1 ? g_Product.splashIdLocale1 : g_Product.splashId;
    case BRAND_RES_ABOUT:  return g_Product.aboutId;
    default:               return 0;
    }
}
