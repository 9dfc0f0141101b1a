// The external control test driver's module: its class ids and the calls by which a test drives it.
#pragma once

#include <windows.h>

#include <stdint.h>

// {3A1E0F52-6C1B-4D7E-8F20-1B9C5D3E7A01}: answers events and moves what the test asks.
static const CLSID CLSID_TestDriverGood = {0x3A1E0F52, 0x6C1B, 0x4D7E, {0x8F, 0x20, 0x1B, 0x9C, 0x5D, 0x3E, 0x7A, 0x01}};
// ...02: cannot be made (its class factory fails).
static const CLSID CLSID_TestDriverFailing = {0x3A1E0F52, 0x6C1B, 0x4D7E, {0x8F, 0x20, 0x1B, 0x9C, 0x5D, 0x3E, 0x7A, 0x02}};
// ...03: faults on the first change of an object it is told of.
static const CLSID CLSID_TestDriverFaulting = {0x3A1E0F52, 0x6C1B, 0x4D7E, {0x8F, 0x20, 0x1B, 0x9C, 0x5D, 0x3E, 0x7A, 0x03}};
// ...04: takes its time over every event and moves faders from a thread of its own; it has no page.
static const CLSID CLSID_TestDriverSlow = {0x3A1E0F52, 0x6C1B, 0x4D7E, {0x8F, 0x20, 0x1B, 0x9C, 0x5D, 0x3E, 0x7A, 0x04}};
// ...10: the good driver's settings page (its size 240 by 90, an edit box of its own).
static const CLSID CLSID_TestDriverPage = {0x3A1E0F52, 0x6C1B, 0x4D7E, {0x8F, 0x20, 0x1B, 0x9C, 0x5D, 0x3E, 0x7A, 0x10}};

struct tTESTDRIVERSTATS {
    int32_t nEvents;           // all events seen
    int32_t nObjectEvents;     // changes of strips and tracks
    int32_t nStarts, nEnables;
    int32_t bEnabled;
    void* pLastObject;         // the object of the last change
    float fLastVolume;         // its fader position, read back through the state object
    uint32_t dwLastState;
    int32_t nLive;             // driver objects alive
    int32_t nPollTicks;        // the transport's poll ticks heard
    // The settings page: its calls, the rectangle it was shown in, the object it was given.
    int32_t nPageApplies, nPageActivates, nPageDeactivates, nPagesLive;
    RECT pageRect;
    void* pPageObject;
    // The latest object events, oldest first once the ring has wrapped (nNotices counts them all).
    struct tNOTICE {
        int32_t nKind;
        uint32_t dwMask, dwSubCode;
        void* pObject;
        void* pItem;
    } notices[32];
    int32_t nNotices;
};

// Exported (no decoration): the good driver's view of what it was told, and its moves. The moves run
// on a thread of the driver's own and return the state object's answer.
typedef void(WINAPI* PFNTESTDRIVERSTATS)(tTESTDRIVERSTATS* stats);
typedef HRESULT(WINAPI* PFNTESTDRIVERMOVE)(int32_t track, float position, int32_t count);
typedef HRESULT(WINAPI* PFNTESTDRIVERMUTE)(int32_t track, int32_t on);
typedef HRESULT(WINAPI* PFNTESTDRIVERCOMMAND)(const wchar_t* name);
typedef HRESULT(WINAPI* PFNTESTDRIVERTRANSPORT)(uint32_t flags);
// What the settings page's Apply answers from now on (S_OK at a reset).
typedef void(WINAPI* PFNTESTDRIVERPAGEAPPLY)(HRESULT result);
