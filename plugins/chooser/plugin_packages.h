// FX packages of the Plug-In Chooser: a video chain list written as package data and read back,
// and the "Save Plug-In Package" dialog. The chooser's Save As and its loading of a package are in
// plugin_chooser.cpp. User-interface thread.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <stdint.h>

#include "nkfxpackage.h"
#include "plugins/catalog/plugin_tree.h"
#include "plugins/chooser/plugin_chain.h"
#include "result.h"

// The chooser kind's package folder (PLUGINFOLDER_COUNT: none) and the kind of the packages
// saved there.
EPLUGINFOLDER PlugInChooser_PackageFolder(int32_t chooserKind);
int32_t       PlugInChooser_PackageKind(int32_t chooserKind);

// The chain list as video package data: the version, the count, per entry its class id, state
// size and state, then the target length. 0x80070057 for an empty chain. The stream frees its
// memory when released.
NKRESULT PlugInChooser_WriteVideoPackageData(const tPLUGINCHAIN* chain, IStream** stream, HGLOBAL* memory);
// Reads package data into the chain list (replace: in place of what it held; a chain of
// maximum 1 is always replaced), as many entries as it has room for; the memory is freed.
// 0x8004E008 for data cut short, the entries read so far kept.
NKRESULT PlugInChooser_ReadVideoPackageData(tPLUGINCHAIN* chain, HGLOBAL memory, int replace);

// Adds the names of the folder's items (not of its sub-folders, each name once) to the combo box.
void PlugInChooser_FillNameCombo(HWND combo, const tPLUGINNODE* folder);
// The dialog: a name for the package, offered the names of the items of the folder it goes into.
// 0 with the name, or 0x80004004 when cancelled.
NKRESULT SavePackageDlg_Run(HWND owner, const tPLUGINNODE* folder, const wchar_t* initial, wchar_t* name,
                            int32_t capacity);
// Asks whether the existing package of that name is to be replaced: 0 for OK, else 0x80004004.
NKRESULT SavePackageDlg_AskReplace(HWND owner, const wchar_t* name);
