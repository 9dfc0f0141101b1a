/* FX packages of the kernel library: named effect chains the user saved, each stored under its
   class id with its name, kind and the bytes its owner wrote (for video packages the ".nkv" data
   of the system's own format). The store belongs to the current user. Any thread, one call at a
   time per package. */
#pragma once
#include "nkbase.h"

#include <objidl.h>
#include <unknwn.h>

/* Package kinds. */
#define NKFXPKG_AUDIO      4
#define NKFXPKG_VIDEOFX    5
#define NKFXPKG_TRANSITION 6
#define NKFXPKG_GENERATOR  7

/* The compatibility of a video package. */
#define NKFXPKG_COMPAT_VIDEO 2

/* Results. */
#define NKFXPKG_E_NOTFOUND ((int32_t)0x80070002)   /* no package of that class id */
#define NKFXPKG_E_TOOLARGE ((int32_t)0x80070008)   /* data past the store's limit */

/* The description of a package (544 bytes). */
typedef struct tFXPACKAGEINFO {
    GUID     clsid;            /* all zero for a new package: saving fills it in */
    wchar_t  szName[260];
    int32_t  nKind;            /* NKFXPKG_*; 0 keeps the stored kind when a package is replaced */
    int32_t  nCompatibility;
} tFXPACKAGEINFO;

/* Walks the stored packages in the order of their names; Next with a count of 1 answers S_OK
   while items remain, S_FALSE after the last. */
inline const IID IID_INkFXPackageEnum = {0x6B0E52C4, 0x1D7A, 0x4C39, {0x9E, 0x58, 0x27, 0xA1, 0x3F, 0xC6, 0x80, 0xD2}};
struct INkFXPackageEnum : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, tFXPACKAGEINFO* items, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
};

/* Stores the bytes as the package of the description; a new package (zero class id) gets a
   class id, written back into the description. The extension names the data's format. */
NKAPI int32_t NKCALL FXPackage_SavePackageData(const void* bytes, uint32_t size, tFXPACKAGEINFO* info,
                                               const wchar_t* extension);
/* Writes the package's bytes into the stream, from its present position. */
NKAPI int32_t NKCALL FXPackage_LoadPackageData(IStream* stream, const tFXPACKAGEINFO* info);
/* The description of the package with the class id given as four 32-bit values. */
NKAPI int32_t NKCALL FXPackage_GetPackageInfo(uint32_t id0, uint32_t id1, uint32_t id2, uint32_t id3,
                                              tFXPACKAGEINFO* info);
NKAPI int32_t NKCALL FXPackage_CreateEnumerator(INkFXPackageEnum** out);
NKAPI int32_t NKCALL FXPackage_RenamePackage(const GUID* clsid, const wchar_t* name);
NKAPI int32_t NKCALL FXPackage_DeletePackage(const GUID* clsid);
