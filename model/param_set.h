// Parameter sets: the automatable control values of a track or of the video output.
// This is the part the model core creates and frees; the parameter records and their automation
// come with the parameter-set code.
#pragma once

#include <stdint.h>

struct tPROJECT;
struct tTRACK;

class CParamSet {
public:
    virtual ~CParamSet() = default;

    // Set-wide modes.
    int32_t m_nWriteMode = 0;        // 0 touch, 1 latch
    int32_t m_nAdjustMode = 0;       // 0 level, 1 trim
    int32_t m_nAutomationState = 0;  // 0 off, 1 read, 2 write
    // The owner type whose defaults were applied last (2 audio track, 3 video track or output).
    int32_t m_nDefaultsType = 0;

    // Resets every parameter to its default for the owner type.
    void SetAllDefaults(int32_t type) { m_nDefaultsType = type; }
};

class CTrackParamSet : public CParamSet {
public:
    explicit CTrackParamSet(tTRACK* track) : m_pTrack(track) {}
    tTRACK* m_pTrack;
};

class CProjectParamSet : public CParamSet {
public:
    explicit CProjectParamSet(tPROJECT* project) : m_pProject(project) {}
    tPROJECT* m_pProject;
};

// Resets every parameter of a set to its default for the type (2 audio, 3 video).
inline void ParamSet_SetAllDefaults(CParamSet* set, int32_t type)
{
    if (set)
        set->SetAllDefaults(type);
}
