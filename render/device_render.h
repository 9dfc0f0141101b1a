// Selective prerender: the stretches of a range whose frames cannot be shown from their sources
// unchanged are rendered into files of the project's prerender folder, which the video engine
// then shows in their place.
#pragma once

#include <stdint.h>

#include <vector>

#include "result.h"

struct tPROJECT;
struct tPRINTOPTIONS;
struct tRENDERREQUEST;
struct tRENDERTARGET;
struct tBGJOB;
struct tJOBQUEUE;

struct tPRERENDERSECTION {
    int64_t start;    // 100-ns
    int64_t length;
};

// Asks the engine frame by frame over [start, start + length) which frames must be rendered and
// gathers the runs of them. progress (may be null) gets the frames done and the total; a non-zero
// answer cancels the scan with it and leaves no section.
NKRESULT DeviceRender_ScanSections(std::vector<tPRERENDERSECTION>* sections, tPROJECT* project, int32_t index,
                                   int64_t start, int64_t length, int (*progress)(void* data, int64_t done, int64_t total),
                                   void* data);
// Cuts sections longer than maxRun frames (0: no limit) into pieces of maxRun; a remainder under
// ten frames joins the last full piece.
void DeviceRender_SplitSections(std::vector<tPRERENDERSECTION>* sections, double fps, uint32_t maxRun);
// A path in the folder named base + four digits + "." + extension that no file has yet; the
// counter goes on from where it stands. 0x8004E002 when every number is taken.
NKRESULT Render_MakeNumberedTempName(wchar_t* out, const wchar_t* folder, const wchar_t* base, const wchar_t* extension,
                                     int32_t* counter);
// Queues one prerender of each section into a new file of the prerender folder (type text
// "ext;template"). 1 when there are no sections.
NKRESULT DeviceRender_QueueSectionRenders(tPROJECT* project, const wchar_t* typeText,
                                          const std::vector<tPRERENDERSECTION>& sections);

// Queues the job that prepares a selective prerender (mode 1) or a print (mode 0, with the
// wizard's options): it sets the render context to the request's, scans the request's range on
// the job thread with progress and cancel, then queues a render of each section with typeText
// ("ext;template") and, for a print, asks when over 80 % of the range must be rendered and queues
// the print. The request is moved in. Without a job worker it runs here.
[[nodiscard]] NKRESULT DeviceRender_QueuePrepare(tPROJECT* project, tRENDERREQUEST* request, const wchar_t* typeText,
                                                 const tPRINTOPTIONS* options, int mode);
// Selective prerender of the request's range (the loop region when its range switch is set, else
// the whole project) with the type text; the request is moved in. 0x4E001 when nothing is to do.
[[nodiscard]] NKRESULT DeviceRender_PrerenderRange(tPROJECT* project, tRENDERREQUEST* request, const wchar_t* typeText);
// "ext;template" of the target's chosen type and template.
[[nodiscard]] NKRESULT DeviceRender_TypeText(const tRENDERTARGET* target, wchar_t* out, int capacity);
// The progress dialog of the preparing jobs (their notify callback).
void DeviceRender_ProgressUi(tJOBQUEUE* queue, tBGJOB* job, int code);
