// Audio FX packages: an audio effect chain saved under a name in the kernel's package store (kind
// NKFXPKG_AUDIO, ".nka" data) with every plug-in's settings, and loaded again onto a track, the
// master, a bus or an assignable FX strip (or as a new assignable FX strip), each load one undo
// step. User-interface thread.
//
// The data, little-endian: u32 version 1, u32 count (at most 32), then per plug-in its class id
// (16 bytes), u32 flags (bit 0 bypassed), u32 state size and the state the plug-in's
// IPersistStream wrote. Reading checks every size against what is left; anything else is damage.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "nkfxpackage.h"
#include "result.h"

struct tMIXERSTRIP;
struct tPROJECT;
struct tTRACK;

constexpr int32_t AUDIOPACKAGE_MAX_PLUGINS = 32;
constexpr NKRESULT AUDIOPACKAGE_E_DAMAGED = static_cast<NKRESULT>(0x8004E008);

// The plug-ins made from a package (each counted), with whether each runs; missing counts those
// that could not be made or refused their settings, which are kept with their settings.
class CAudioPackage {
public:
    CAudioPackage() = default;
    ~CAudioPackage();
    CAudioPackage(const CAudioPackage&) = delete;
    CAudioPackage& operator=(const CAudioPackage&) = delete;
    std::vector<IUnknown*> plugIns;
    std::vector<int32_t> enabled;
    std::vector<GUID> clsids;
    int32_t missing = 0;
    // The plug-ins that could not be made, each with its place among all the package's plug-ins
    // and the settings it was stored with.
    struct tMISSING {
        int32_t position;
        GUID clsid;
        int32_t enabled;
        std::vector<uint8_t> state;
    };
    std::vector<tMISSING> missingParts;
};

// The chain's plug-ins as package data.
NKRESULT AudioPackage_WriteData(IUnknown* const* plugIns, const int32_t* enabled, int32_t count,
                                std::vector<uint8_t>* out);
// Makes the plug-ins of package data. AUDIOPACKAGE_E_DAMAGED (nothing made) for data that is cut
// short, too long, or names more than 32 plug-ins.
NKRESULT AudioPackage_ReadData(const uint8_t* data, size_t size, CAudioPackage* out);

// Saves the plug-ins as a package of the name: the description's id names the package replaced,
// a zero id makes a new one. The description comes back filled in.
[[nodiscard]] NKRESULT AudioPackage_Save(const wchar_t* name, IUnknown* const* plugIns, const int32_t* enabled,
                                         int32_t count, tFXPACKAGEINFO* info);
[[nodiscard]] NKRESULT AudioPackage_SaveTrackChain(tTRACK* track, const wchar_t* name, tFXPACKAGEINFO* info);
[[nodiscard]] NKRESULT AudioPackage_SaveStripChain(tMIXERSTRIP* strip, const wchar_t* name, tFXPACKAGEINFO* info);
// The stored audio package of that name (case-insensitive); false when there is none.
bool     AudioPackage_FindByName(const wchar_t* name, tFXPACKAGEINFO* info);
// The plug-ins of a stored package: NKFXPKG_E_NOTFOUND for no package of the id, 0x80070057 for
// one that is not an audio package, AUDIOPACKAGE_E_DAMAGED for damaged data.
NKRESULT AudioPackage_Load(const GUID& id, CAudioPackage* out);

// Loading a package onto a chain, in place of what it held, as one undo step. A package that
// cannot be read is reported once (owner for the message box) and changes nothing; one whose
// plug-ins are partly missing asks whether the others are to be loaded. NK_S_OK when loaded,
// NK_S_FALSE when nothing changed.
NKRESULT AudioPackage_ApplyToTrack(tPROJECT* project, tTRACK* track, const GUID& id, HWND owner);
NKRESULT AudioPackage_ApplyToStrip(tPROJECT* project, tMIXERSTRIP* strip, const GUID& id, HWND owner);
// A new assignable FX strip with the package's plug-ins (at most 32 strips), one undo step.
NKRESULT AudioPackage_ApplyToNewFx(tPROJECT* project, const GUID& id, HWND owner);
