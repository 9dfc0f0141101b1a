// The command line: its split at 1, 4 and 16 MB of text (plain words, quotes alone and quoted words
// with doubled quotes) next to a plain copy of the same text, where linear growth shows as a flat
// time per MB; and a render from the command line (tovin.exe proj.tov /RENDERAS:out.avi /NOWINDOW
// /EXIT, the whole process) next to the render Render As runs in the program for the same project
// and template, both files checked to hold the same bytes, and where the command line's time goes
// by its own trace.
//   bench_cmdline.exe [<folder>]   the render's files go to <folder> (default: the temporary folder)
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_render_setup.h"
#include "bench/bench_wav.h"
#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkfilewrite.h"
#include "persist/persist.h"
#include "render/render.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "shell/cmdline.h"
#include "video/video_engine.h"

namespace {

std::wstring MakeText(int kind, size_t bytes)
{
    size_t chars = bytes / sizeof(wchar_t);
    std::wstring text;
    text.reserve(chars + 16);
    static const wchar_t* const patterns[] = {L"word /OPTION C:\\media\\take.wav ", L"\"", L"\"a b\"\"c\" x\"\"y "};
    const wchar_t* pattern = patterns[kind];
    while (text.size() < chars)
        text += pattern;
    text.resize(chars);
    return text;
}

double Best(int rounds, const std::wstring& text, bool split)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        tCMDTOKENS tokens;
        std::vector<wchar_t> copy;
        double start = Now();
        if (split) {
            CmdLine_Split(text.c_str(), &tokens);
        } else {
            copy.assign(text.c_str(), text.c_str() + text.size() + 1);
        }
        best = std::min(best, Now() - start);
    }
    return best;
}

constexpr int64_t kSecond = 10000000;
constexpr int kSeconds = 10;
constexpr int32_t kWidth = 640, kHeight = 360;
const wchar_t kStoreRoot[] = L"TovinBenchCmdline";

// A 24-bit still with a checker band, and a 44.1 kHz stereo tone.
void WriteMedia(const std::wstring& still, const std::wstring& tone)
{
    Bench_WriteBmp24(still, kWidth, kHeight, [](int32_t x, int32_t y, uint8_t* p) {
        const bool band = (x / 40) % 2 == (y / 40) % 2;
        p[0] = band ? 200 : 30;
        p[1] = static_cast<uint8_t>(x * 255 / kWidth);
        p[2] = static_cast<uint8_t>(y * 255 / kHeight);
    });
    const uint32_t frames = 44100 * kSeconds;
    std::vector<uint8_t> wav = Bench_WavHeader(44100, 2, 16, frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = Bench_ToPcm16(0.5 * std::sin(2 * 3.14159265358979 * 440.0 * i / 44100.0));
        for (int c = 0; c < 2; ++c) {
            wav.push_back(static_cast<uint8_t>(v));
            wav.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    HANDLE f = CreateFileW(tone.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Bench_WriteAll(f, wav.data(), wav.size());
    CloseHandle(f);
}

bool Place(tPROJECT* p, int32_t type, const std::wstring& path)
{
    tMEDIA* m = nullptr;
    tTRACK* t = nullptr;
    tEVENT* e = nullptr;
    MediaPool_FindOrOpen(&p->mediaPool, path.c_str(), &m, 0, nullptr);
    Track_Create(&t, p, type, -1, nullptr);
    if (!m || !t || Event_CreateEmpty(&e, p, t, 0, kSeconds * kSecond) != NK_S_OK || !e)
        return false;
    tTAKE source{};
    source.nLength = kSeconds * kSecond;
    Event_AddTake(p, e, m, &source, 0, 1, 1);
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    return NK_SUCCEEDED(type == TRACKTYPE_VIDEO ? Track_BuildSegments(t, 1) : TrackSegments_Build(t, 0));
}

// The project: a still on a video track and the tone on an audio track, 10 s at 640x360 and 25
// frames per second in a 48 kHz 16-bit project (so that the render resamples).
tPROJECT* MakeProject(const std::wstring& folder)
{
    const std::wstring still = folder + L"\\still.bmp", tone = folder + L"\\tone.wav";
    WriteMedia(still, tone);
    tPROJECT* p = Project_Create();
    if (!p)
        return nullptr;
    p->audio.dwSampleRate = 48000;
    p->audio.dwBitsPerSample = 16;
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kWidth, kHeight};
    for (int ctx = 0; ctx < 2; ++ctx)
        VideoCtx_SetFormat(p, ctx, 28, &timing, &size, 25.0);
    if (!Place(p, TRACKTYPE_VIDEO, still) || !Place(p, TRACKTYPE_AUDIO, tone)) {
        Project_Destroy(p);
        return nullptr;
    }
    return p;
}

// What Render As does once its dialog closed on the type the extension names and the template the
// dialog starts that type with (with the preferences' defaults: no choice remembered).
NKRESULT RenderAsTheDialogDoes(tPROJECT* p, const std::wstring& out, std::wstring* templateName)
{
    tRENDERTARGET t = {};
    wcsncpy(t.szPath, out.c_str(), MAX_PATH - 1);
    NKRESULT hr = RenderTarget_InitFromProject(p, &t, 0);
    INkFileIORender* types = Render_GetTypes();
    INkWriteFileClass* c = nullptr;
    if (NK_SUCCEEDED(hr))
        hr = types ? static_cast<NKRESULT>(types->FindClassByText(wcsrchr(out.c_str(), L'.'), &c)) : NK_E_FAIL;
    int32_t type = -1;
    if (NK_SUCCEEDED(hr)) {
        c->GetTypeIndex(&type);
        RenderTarget_SetTypeFormats(&t, type);
        const int32_t index = Template_ChooseOffered(types, type, &t, c, nullptr);
        hr = index < 0 ? NK_E_FAIL : static_cast<NKRESULT>(types->SelectTemplate(type, index));
        wchar_t name[260] = L"";
        types->GetTemplateName(type, index, name, 260);
        *templateName = name;
    }
    if (types)
        types->Release();
    if (NK_FAILED(hr)) {
        if (c)
            c->Release();
        RenderTarget_Free(&t);
        return hr;
    }
    uint32_t flags = 0;
    c->GetStreamFlags(&flags);
    t.pClass = c;
    t.dwChosen = flags & (t.dwOffered | RENDERKIND_AUDIO);
    tRENDERREQUEST request = {};
    hr = RenderRequest_FromTarget(&t, &request);
    RenderTarget_Free(&t);
    if (NK_FAILED(hr)) {
        RenderRequest_Free(&request);
        return hr;
    }
    return RenderJob_Queue(p, &request);
}

// Runs tovin.exe beside this program with the arguments and a store of its own (tracing its steps
// with the clock into trace when one is named); the exit code, or -1 when it could not start or ran
// past five minutes.
int RunProgram(const std::wstring& args, const std::wstring& trace = std::wstring())
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring program = exe;
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"tovin.exe";
    std::wstring line = L"\"" + program + L"\" " + args;
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", kStoreRoot);
    if (!trace.empty()) {
        SetEnvironmentVariableW(L"TOVIN_TRACE", trace.c_str());
        SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", L"1");
    }
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> text(line.begin(), line.end());
    text.push_back(0);
    const BOOL started = CreateProcessW(program.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", nullptr);
    SetEnvironmentVariableW(L"TOVIN_TRACE", nullptr);
    SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", nullptr);
    if (!started)
        return -1;
    int code = -1;
    if (WaitForSingleObject(pi.hProcess, 300000) == WAIT_OBJECT_0) {
        DWORD exit = 0;
        GetExitCodeProcess(pi.hProcess, &exit);
        code = static_cast<int>(exit);
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Whether two files hold the same bytes.
bool SameBytes(const std::wstring& a, const std::wstring& b)
{
    HANDLE fa = CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE fb = CreateFileW(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE && FileSize(a) == FileSize(b);
    std::vector<uint8_t> x(1 << 20), y(1 << 20);
    while (same) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa, x.data(), static_cast<DWORD>(x.size()), &na, nullptr) ||
            !ReadFile(fb, y.data(), static_cast<DWORD>(y.size()), &nb, nullptr) || na != nb) {
            same = false;
            break;
        }
        if (!na)
            break;
        same = memcmp(x.data(), y.data(), na) == 0;
    }
    if (fa != INVALID_HANDLE_VALUE)
        CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE)
        CloseHandle(fb);
    return same;
}

double MedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Where a command-line render's time goes, from its own trace (seconds): start-up until the command
// line's turn, the project's open and the render's plan, the render job (the longest job the worker
// ran after that turn), what lies between and after (the job's hand-over, the frame's close) and
// shutdown. A run with nothing to do has only its ends (wantRender false). False when a step is
// missing.
struct tLINESPLIT {
    double startup, open, render, between, shutdown;
};
bool SplitLineRun(const std::vector<tBENCHSTEP>& steps, bool wantRender, tLINESPLIT* split)
{
    double winMain = -1, command = -1, close = -1, done = -1, jobStart = -1, jobEnd = -1;
    std::vector<std::pair<std::string, double>> running;   // title, start
    for (const tBENCHSTEP& s : steps) {
        if (s.step == "WinMain")
            winMain = s.at;
        else if (s.step == "CmdLine_RunText")
            command = s.at;
        else if (s.step == "Frame.Close")
            close = s.at;
        else if (s.step == "App_Shutdown.Done")
            done = s.at;
        else if (command >= 0 && s.step.rfind("Job.Run ", 0) == 0)
            running.emplace_back(s.step.substr(8), s.at);
        else if (command >= 0 && s.step.rfind("Job.Ran ", 0) == 0) {
            const std::string title = s.step.substr(8, s.step.find(' ', 8) - 8);
            for (size_t i = 0; i < running.size(); ++i) {
                if (running[i].first != title)
                    continue;
                if (s.at - running[i].second > jobEnd - jobStart) {
                    jobStart = running[i].second;
                    jobEnd = s.at;
                }
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    if (winMain < 0 || command < winMain || close < command || done < close)
        return false;
    if (!wantRender) {
        *split = {command - winMain, 0, 0, 0, done - close};
        return true;
    }
    if (jobStart < command || jobEnd > close)
        return false;
    *split = {command - winMain, jobStart - command, jobEnd - jobStart, close - jobEnd, done - close};
    return true;
}

// The render from the command line against the render in the program, each way the given number of
// rounds, interleaved; 0 when the files agree.
int BenchRender(const std::wstring& folder, int rounds)
{
    if (!Bench_StartAudioEngine()) {
        printf("the audio engine did not start\n");
        return 1;
    }
    static const tVIDEOCTXHOOKS videoHooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    VideoCtx_SetHooks(&videoHooks);
    MediaPool_GetAppPool();
    tPROJECT* project = MakeProject(folder);
    const std::wstring proj = folder + L"\\proj.tov", inProgram = folder + L"\\program.avi",
                       fromLine = folder + L"\\cmdline.avi";
    if (!project || NK_FAILED(Project_WriteFile(project, proj.c_str()))) {
        printf("the project could not be made\n");
        return 1;
    }
    g_CurrentProject = project;
    std::wstring templateName;
    std::vector<double> programs, lines, empties;
    int status = 0;
    for (int round = 0; round < rounds && !status; ++round) {
        DeleteFileW(inProgram.c_str());
        double t0 = Now();
        NKRESULT hr = RenderAsTheDialogDoes(project, inProgram, &templateName);
        programs.push_back(Now() - t0);
        if (NK_FAILED(hr)) {
            printf("the render in the program failed: 0x%08lX\n", static_cast<unsigned long>(hr));
            status = 1;
        }
        DeleteFileW(fromLine.c_str());
        t0 = Now();
        int code = RunProgram(L"\"" + proj + L"\" /RENDERAS:\"" + fromLine + L"\" /NOWINDOW /EXIT");
        lines.push_back(Now() - t0);
        t0 = Now();
        int idle = RunProgram(L"/NOWINDOW /EXIT");
        empties.push_back(Now() - t0);
        if (code != 0 || idle != 0) {
            printf("tovin.exe ended with %d (render) and %d (nothing to do)\n", code, idle);
            status = 1;
        }
    }
    const bool same = !status && SameBytes(inProgram, fromLine);
    // Traced runs apart from the timed ones (the trace's own writes slow a run a little).
    std::vector<double> startups, opens, renders, betweens, shutdowns, idleStartups, idleShutdowns;
    const std::wstring trace = folder + L"\\trace.txt";
    for (int round = 0; round < rounds && !status; ++round) {
        DeleteFileW(trace.c_str());
        DeleteFileW(fromLine.c_str());
        tLINESPLIT split = {};
        if (RunProgram(L"\"" + proj + L"\" /RENDERAS:\"" + fromLine + L"\" /NOWINDOW /EXIT", trace) != 0 ||
            !SplitLineRun(Bench_ReadTrace(trace), true, &split)) {
            printf("the traced command-line render failed or left no trace of its steps\n");
            status = 1;
            break;
        }
        startups.push_back(split.startup);
        opens.push_back(split.open);
        renders.push_back(split.render);
        betweens.push_back(split.between);
        shutdowns.push_back(split.shutdown);
        DeleteFileW(trace.c_str());
        if (RunProgram(L"/NOWINDOW /EXIT", trace) != 0 || !SplitLineRun(Bench_ReadTrace(trace), false, &split)) {
            printf("the traced run with nothing to do failed or left no trace of its steps\n");
            status = 1;
            break;
        }
        idleStartups.push_back(split.startup);
        idleShutdowns.push_back(split.shutdown);
    }
    DeleteFileW(trace.c_str());
    const double program = *std::min_element(programs.begin(), programs.end()),
                 line = *std::min_element(lines.begin(), lines.end()),
                 empty = *std::min_element(empties.begin(), empties.end());
    const double programMedian = MedianOf(programs), lineMedian = MedianOf(lines), emptyMedian = MedianOf(empties);
    printf("\nrender of %d s, %dx%d at 25 frames/s and 44.1 kHz audio in a 48 kHz project, to AVI with template "
           "\"%ls\" (best and median of %d)\n",
           kSeconds, kWidth, kHeight, templateName.c_str(), rounds);
    printf("  in the program, as Render As renders:                 %7.3f s  median %7.3f s\n", program,
           programMedian);
    printf("  tovin.exe proj.tov /RENDERAS:out.avi /NOWINDOW /EXIT:  %7.3f s  median %7.3f s (the whole process)\n",
           line, lineMedian);
    printf("  tovin.exe /NOWINDOW /EXIT (start-up and shutdown):     %7.3f s  median %7.3f s\n", empty, emptyMedian);
    printf("  command line against the program: %.2fx the whole process, %.2fx without its start-up and shutdown "
           "(bests); medians %.2fx and %.2fx\n",
           line / program, (line - empty) / program, lineMedian / programMedian,
           (lineMedian - emptyMedian) / programMedian);
    printf("  the two files %s (%.1f MB)\n", same ? "hold the same bytes" : "DIFFER", FileSize(inProgram) / 1048576.0);
    if (!renders.empty()) {
        const double render = MedianOf(renders);
        printf("  where the command line's time goes (its own trace, medians of %zu traced runs): start-up %.1f ms, "
               "the project's open and the render's plan %.1f ms, the render %.1f ms (%.2fx the program's median), "
               "the job's hand-over and the frame's close %.1f ms, shutdown %.1f ms; with nothing to do: start-up "
               "%.1f ms, shutdown %.1f ms\n",
               renders.size(), MedianOf(startups) * 1000, MedianOf(opens) * 1000, render * 1000,
               render / programMedian, MedianOf(betweens) * 1000, MedianOf(shutdowns) * 1000,
               MedianOf(idleStartups) * 1000, MedianOf(idleShutdowns) * 1000);
    }
    g_CurrentProject = nullptr;
    Project_Destroy(project);
    AudioEngine_Shutdown();
    Model_SetHooks(nullptr);
    VideoCtx_SetHooks(nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\") + kStoreRoot).c_str());
    for (const wchar_t* name : {L"\\proj.tov", L"\\program.avi", L"\\cmdline.avi", L"\\still.bmp", L"\\tone.wav"})
        DeleteFileW((folder + name).c_str());
    return status || !same ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    static const char* const names[] = {"plain words", "quotes alone", "quoted, doubled quotes"};
    const size_t sizes[] = {1, 4, 16};
    printf("command-line split (best of 3; ms, ms per MB; copy = a plain copy of the same text)\n");
    int status = 0;
    for (int kind = 0; kind < 3; ++kind) {
        double perMbFirst = 0;
        for (size_t mb : sizes) {
            std::wstring text = MakeText(kind, mb * 1024 * 1024);
            double split = Best(3, text, true);
            double copy = Best(3, text, false);
            double perMb = split * 1000.0 / static_cast<double>(mb);
            if (mb == 1)
                perMbFirst = perMb;
            double growth = perMbFirst > 0 ? perMb / perMbFirst : 0;
            printf("  %-24s %3u MB: split %8.1f ms (%6.1f ms/MB, x%.2f of 1 MB's per MB)  copy %6.1f ms  ratio %.1f\n",
                   names[kind], static_cast<unsigned>(mb), split * 1000.0, perMb, growth, copy * 1000.0,
                   copy > 0 ? split / copy : 0.0);
            // Quadratic work would make 16 MB cost 16 times more per MB than 1 MB.
            if (mb == 16 && growth > 4.0)
                status = 1;
        }
    }
    if (status)
        printf("the split grew faster than linear\n");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // bench_cmdline [--rounds N] [FOLDER]
    int rounds = 3, next = 1;
    if (argc > 2 && strcmp(argv[1], "--rounds") == 0) {
        rounds = std::max(1, atoi(argv[2]));
        next = 3;
    }
    std::wstring folder = argc > next ? Bench_Wide(argv[next]) : std::wstring(temp) + L"bench_cmdline";
    CreateDirectoryW(folder.c_str(), nullptr);
    if (BenchRender(folder, rounds))
        status = 1;
    RemoveDirectoryW(folder.c_str());
    return status;
}
