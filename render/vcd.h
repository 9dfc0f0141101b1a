// Video CDs and multimedia CDs: the "Burn Video CD" dialog (also "Burn Multimedia CD"), the render
// of the movie and the burns through the CD layer's Video CD and data burners.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "render/render_request.h"
#include "result.h"

struct tPROJECT;
struct INkWriteFileClass;

enum : int32_t { VCDKIND_VIDEOCD = 2, VCDKIND_MULTIMEDIA = 3 };

// The burn setup a command owns while its dialog runs.
struct tVCDBURNSETUP {
    HWND hDialog;
    HANDLE hDevice;
    wchar_t szMoviePath[260];
    int32_t bUseExisting;
    tRENDERTARGET target;          // its path is the render path
    tPROJECT* pProject;
    int32_t bPathChanged;
    int32_t bFormatsAvailable;
    int32_t nPageWidth, nPageHeight;
    int32_t nQuality;              // 3 fast video resizing, 4 not
    int32_t nKind;                 // VCDKIND_*
    int32_t bNoTemplate;
    int32_t bRendered;
    int64_t nEstimatedSize;
    int64_t tProjectLength;
    int32_t bMovieReady;
    int32_t bIncludeInstaller;
    int32_t bPlayInsidePage;
    int64_t nInstallerSize;
    int32_t nCopies;
    int32_t bTestFirst;
    int32_t bThenBurn;
    uint32_t dwSpeed;
    int32_t nType;                 // the chosen file type, -1 none
};

void VcdSetup_Init(tVCDBURNSETUP* setup);
// 0 on OK, 0x8004E00C on Cancel (also when a second call ends the running one), 0x8004E00F when
// the dialog cannot be made.
NKRESULT VcdDialog_Run(HWND owner, tVCDBURNSETUP* setup);
// The open dialog (tests drive it), null when none.
HWND VcdDialog_GetWindow();
// Renders the target's type and template to its path as a job and waits for it (pumping messages):
// 0 when the movie was written.
NKRESULT VcdSetup_Render(HWND owner, tPROJECT* project, tRENDERTARGET* target);
// Command 32621; 1 when no burn device could be opened.
int VcdBurn_Command(HWND owner);
// Burns an MPEG file as a Video CD with the progress window "Burning VCD"; device null: the burn
// device, opened and closed here.
NKRESULT VcdBurn_Burn(HWND owner, HANDLE device, const wchar_t* label, const wchar_t* path, int testWrite,
                      uint32_t speed);
NKRESULT VcdBurn_BurnFile(HWND owner, const wchar_t* label, const wchar_t* path, int testWrite, uint32_t speed,
                          int copies);
// Burns files to a data CD (disc paths "\name").
NKRESULT DataCd_Burn(HWND owner, HANDLE device, const wchar_t* label, const wchar_t* const* sources,
                     const wchar_t* const* discPaths, int count, int testWrite, uint32_t speed, int copies);
// The movie, its web page, the player installer and an autorun file on a data CD.
NKRESULT MultimediaCd_Write(HWND owner, HANDLE device, tPROJECT* project, const wchar_t* movie, int width, int height,
                            int includeInstaller, const wchar_t* installer, int insidePage, int testWrite,
                            uint32_t speed, int copies);
// Command 32624; 1 when no burn device could be opened.
int MultimediaCd_Command(HWND owner);

