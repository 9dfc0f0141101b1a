// The file types that render, their templates and the classes that make their writers. Template 0
// of every type follows the project's formats; the others are fixed. AVI also offers a template
// for each installed video compressor that takes 24-bit frames.
#include "platform/fileio/fio_codecs.h"
#include "platform/fileio/fio_write_base.h"
#include "nksync.h"

#include <shlobj.h>
#include <vfw.h>
#include <mmreg.h>
#include <msacm.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace fio {

namespace {

// Offers the render file types with their templates, and turns the selected template plus the
// project's formats into a writer and a record of stream formats. CRenderTypes keeps one
// tTYPESTATE per entry of kTypes; the CWriteClass objects it hands out hold just a type index and
// a reference back to it, so they share its selection. State loads compressor and user templates
// at a type's first use, Resolve fills a template's zero fields from SetProjectFormats, and
// MakeRecord and MakeWriter use the result. CTypeList builds a filtered list of the types for file
// dialogs. Callers of State, Template and Resolve hold m_lock.
const tTEMPLATEDEF kAudioTemplates[] = {
    {L"Project Audio", L"The project's sample rate and bit depth, stereo (six channels with a 5.1 master), PCM.",
     true, 0, 0, 0, false, false, 0, 0, 0, 0, 0, 0},
    {L"44,100 Hz, 16 Bit, Stereo, PCM", L"Audio CD quality: 44,100 Hz, 16-bit, stereo, uncompressed PCM.", true, 44100,
     16, 2, false, false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 16 Bit, Stereo, PCM", L"48,000 Hz, 16-bit, stereo, uncompressed PCM.", true, 48000, 16, 2, false,
     false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 24 Bit, Stereo, PCM", L"48,000 Hz, 24-bit, stereo, uncompressed PCM.", true, 48000, 24, 2, false,
     false, 0, 0, 0, 0, 0, 0},
    {L"96,000 Hz, 24 Bit, Stereo, PCM", L"96,000 Hz, 24-bit, stereo, uncompressed PCM.", true, 96000, 24, 2, false,
     false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 32 Bit Float, Stereo", L"48,000 Hz, 32-bit floating point, stereo.", true, 48000, 32, 2, true, false,
     0, 0, 0, 0, 0, 0},
    {L"44,100 Hz, 16 Bit, Mono, PCM", L"44,100 Hz, 16-bit, mono (left and right mixed), uncompressed PCM.", true, 44100,
     16, 1, false, false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 24 Bit, 5.1 Surround, PCM", L"48,000 Hz, 24-bit, six channels (L R C LFE Ls Rs), uncompressed PCM.",
     true, 48000, 24, 6, false, false, 0, 0, 0, 0, 0, 0},
    {L"Project Audio, One File per Bus", L"The project's sample rate and bit depth, stereo, PCM: one file for the "
                                         L"master and one for each bus that something feeds, named after the bus.",
     true, 0, 0, 2, false, false, 0, 0, 0, 0, 0, 0, 2},
    {L"Project Audio, Mono, One File per Channel", L"The project's sample rate and bit depth, PCM: one mono file for "
                                                   L"each channel of the master and of every bus that something feeds.",
     true, 0, 0, 1, false, false, 0, 0, 0, 0, 0, 0, 2},
};

// A zero rate, size, frame rate or pixel aspect means "take the project's", which Resolve fills
// in. Entry 0 is also copied as the base of the compressor templates, so it must stay the
// project-format, uncompressed one. The field order after the frame rate counts only when the
// frame rate is set: the PAL entry gives 25.0 and 2, while entry 0 gives 0 and so follows the
// project.
const tTEMPLATEDEF kAviTemplates[] = {
    {L"Project Video, Uncompressed", L"The project's frame size and rate, uncompressed 24-bit frames; the project's "
                                     L"audio as 16-bit stereo PCM.",
     true, 0, 16, 2, false, true, 0, 0, 0, 0, 0, 0},
    {L"HD 1080-25p, Uncompressed", L"1920x1080, 25 frames per second, progressive, uncompressed 24-bit frames; "
                                   L"48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 1920, 1080, 25.0, 0, 1.0, 0},
    {L"HD 720-30p, Uncompressed", L"1280x720, 29.970 frames per second, progressive, uncompressed 24-bit frames; "
                                  L"48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 1280, 720, 30000.0 / 1001.0, 0, 1.0, 0},
    {L"PAL 720x576 25i, Uncompressed", L"720x576, 25 frames per second, interlaced (lower field first), pixel aspect "
                                       L"1.0926, uncompressed 24-bit frames; 48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 720, 576, 25.0, 2, 1.0926, 0},
    {L"NTSC 720x480 29.97i, Uncompressed", L"720x480, 29.970 frames per second, interlaced (lower field first), "
                                           L"pixel aspect 0.9091, uncompressed 24-bit frames; 48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 720, 480, 30000.0 / 1001.0, 2, 0.9091, 0},
    {L"Project Video, Uncompressed, No Audio", L"The project's frame size and rate, uncompressed 24-bit frames, "
                                               L"no audio stream.",
     false, 0, 0, 0, false, true, 0, 0, 0, 0, 0, 0},
};

// Video CD streams: the frame size and rate are the disc's; the bit rates are fixed.
const tTEMPLATEDEF kMpegTemplates[] = {
    {L"Video CD NTSC (VCD)", L"352x240, 29.970 frames per second, MPEG-1 video at 1,150 kbit/s; 44,100 Hz stereo "
                             L"MPEG-1 Layer II audio at 224 kbit/s, in 2,324-byte packs for a Video CD.",
     true, 44100, 16, 2, false, true, 352, 240, 30000.0 / 1001.0, 0, 10.0 / 11.0, 0, 0, nullptr, false, 1150000, 224000},
    {L"Video CD PAL (VCD)", L"352x288, 25 frames per second, MPEG-1 video at 1,150 kbit/s; 44,100 Hz stereo "
                            L"MPEG-1 Layer II audio at 224 kbit/s, in 2,324-byte packs for a Video CD.",
     true, 44100, 16, 2, false, true, 352, 288, 25.0, 0, 59.0 / 54.0, 0, 0, nullptr, false, 1150000, 224000},
};

// One row of the type table. The identifier serves three ends: it is matched as a file extension
// in FindClassByText, names the type's template subfolder and is returned by GetIdentifier.
struct tTYPEDEF {
    const wchar_t* description;
    const wchar_t* identifier;
    const wchar_t* pattern;
    const CLSID* clsid;
    uint32_t flags;
    tWRITERKIND kind;
};

// A row's position is the type index that callers pass in and that m_types is indexed by, so
// moving a row renumbers the types. The class identifiers do not depend on the position.
const tTYPEDEF kTypes[] = {
    {L"WAV Audio", L"wav", L"*.wav", &CLSID_NkWaveWriter, NKFIO_WRITES_AUDIO, WRITER_WAV},
    {L"Wave64 Audio", L"w64", L"*.w64", &CLSID_NkWave64Writer, NKFIO_WRITES_AUDIO, WRITER_WAVE64},
    {L"AVI Video", L"avi", L"*.avi", &CLSID_NkAviWriter, NKFIO_WRITES_AUDIO | NKFIO_WRITES_VIDEO, WRITER_AVI},
    {L"MPEG-1 Video CD", L"mpg", L"*.mpg", &CLSID_NkMpegVcdWriter, NKFIO_WRITES_AUDIO | NKFIO_WRITES_VIDEO, WRITER_MPEG},
};
const int32_t kTypeCount = static_cast<int32_t>(sizeof(kTypes) / sizeof(kTypes[0]));

// A template made for an installed compressor keeps its texts (and an audio compressor's format)
// here.
struct tOWNEDTEMPLATE {
    // The name, description and audioCodec pointers in here must point into this same object. They
    // are set by BindOwned, and only once the object sits in its list, since copying or moving a
    // string can change where its text lies.
    tTEMPLATEDEF def;
    std::wstring name, description;
    std::vector<uint8_t> audioCodec;
    // Set once the definition has been copied into the type's templates, so that a later ListOwned
    // call does not add it a second time.
    bool listed = false;
    bool custom = false;     // the user's, kept in the type's template folder
};

// What is kept for one file type: the project's formats as last given, the selection and the
// templates. CRenderTypes::m_lock guards it.
struct tTYPESTATE {
    WAVEFORMATEX audio = {};
    BITMAPINFOHEADER video = {};
    // The project's video format block, read through TimingRate, TimingAspect and TimingField and
    // meaningful only while haveTiming is set.
    uint8_t timing[64] = {};
    bool haveAudio = false, haveVideo = false, haveTiming = false;
    int32_t outputs = 0;
    int32_t selected = 0;
    // A name kept for the caller and handed back as it was given. It is not checked against the
    // templates and does not change the selection.
    std::wstring remembered;
    // The list that template indexes refer to: first the fixed templates, then those made for
    // compressors, then the user's. Its elements are copies of the definitions in owned, so a
    // changed owned definition has to be copied here again.
    std::vector<tTEMPLATEDEF> templates;
    std::list<tOWNEDTEMPLATE> owned;   // a list: the templates point at their texts
    // Set before the folder is read, so the folder is read once per type even when it yields
    // nothing.
    bool customLoaded = false;
};

// What a template comes to with the project's formats filled in.
struct tRESOLVED {
    bool audio, video;
    uint32_t rate;
    uint16_t bits, channels;
    bool floating;
    int32_t width, height;
    double frameRate, pixelAspect;
    int32_t fieldOrder;
    // Zero stands for uncompressed frames; otherwise it is the code of the compressor that the AVI
    // writer is given.
    uint32_t codec;
    int32_t splitCount;
    // Points at the bytes inside an owned template, not at a copy. Templates with such a format
    // are never the user's, and only the user's are removed or rewritten, so the bytes last as
    // long as the CRenderTypes object.
    const WAVEFORMATEX* audioCodec;
    uint32_t videoBitRate, audioBitRate;
};

// Fills the 64-byte video format block that GetTemplateAttribute and MakeRecord give out. The
// offsets must match those of the Timing readers below: field order at byte 12, frame rate at 16,
// pixel aspect at 24.
void MakeTiming(uint8_t out[64], double rate, int32_t fieldOrder, double aspect)
{
    memset(out, 0, 64);
    int32_t words[4] = {64, -1, 0, fieldOrder};
    // Copied byte by byte, here and in the readers, because the block is a plain byte buffer that
    // need not be aligned for an int or a double.
    memcpy(out, words, 16);
    memcpy(out + 16, &rate, 8);
    memcpy(out + 24, &aspect, 8);
    const int32_t alpha = 0;
    memcpy(out + 40, &alpha, 4);
}

double TimingRate(const uint8_t* t)
{
    double v;
    memcpy(&v, t + 16, 8);
    return v;
}

double TimingAspect(const uint8_t* t)
{
    double v;
    memcpy(&v, t + 24, 8);
    return v;
}

int32_t TimingField(const uint8_t* t)
{
    int32_t v;
    memcpy(&v, t + 12, 4);
    return v;
}

// A template for each installed video compressor that takes 24-bit frames.
void AddCompressorTemplates(tTYPESTATE* s, const std::vector<tVFWCODEC>& codecs)
{
    // Only stores the definitions in owned. Their name pointers still refer to the texts of the
    // table entry copied below, until ListOwned binds them to their own.
    for (const tVFWCODEC& c : codecs) {
        tOWNEDTEMPLATE t;
        t.name = L"Project Video, " + c.name;
        t.description = L"The project's frame size and rate, compressed with " + c.name +
                        L"; the project's audio as 16-bit stereo PCM.";
        t.def = kAviTemplates[0];
        // The code is the one field that differs from the uncompressed project template, so size,
        // rate and audio still follow the project.
        t.def.codec = c.fcc;
        s->owned.push_back(t);
    }
}

// A template for each installed audio compressor; for AVI files with the project's video,
// uncompressed.
void AddAcmTemplates(tTYPESTATE* s, bool video, const std::vector<tACMCODEC>& codecs)
{
    for (const tACMCODEC& c : codecs) {
        // The uncompressed format the codec takes as input. The template's rate and channels come
        // from here, while the compressed format is kept apart in audioCodec.
        const WAVEFORMATEX& pcm = c.pcm;
        const WAVEFORMATEX* dst = reinterpret_cast<const WAVEFORMATEX*>(c.format.data());
        tOWNEDTEMPLATE o;
        wchar_t rate[64];
        // Splits the rate at the thousands and pads the rest to three digits: 44100 gives 44 and
        // 100, so "44,100 Hz", and 8000 gives "8,000 Hz".
        _snwprintf(rate, 64, L"%u,%03u Hz, %ls", static_cast<unsigned>(pcm.nSamplesPerSec / 1000),
                   static_cast<unsigned>(pcm.nSamplesPerSec % 1000), pcm.nChannels == 1 ? L"Mono" : L"Stereo");
        // _snwprintf leaves the buffer without a terminator when the text fills it, so the last
        // place is always set to zero. The same step follows the other _snwprintf calls here.
        rate[63] = 0;
        o.name = video ? L"Project Video, Uncompressed, " + c.name + L" Audio" : c.name + L", " + rate;
        // The bit rate shown is that of the compressed format: 16,000 bytes per second times 8,
        // divided by 1000, reads as 128 kbit/s.
        o.description = std::wstring(video ? L"The project's frame size and rate, uncompressed 24-bit frames; the mix at "
                                           : L"The mix at ") +
                        rate + L", compressed by the installed " + c.name + L" codec (" +
                        std::to_wstring(dst->nAvgBytesPerSec * 8 / 1000) + L" kbit/s).";
        // The base supplies the stream flags: audio with video for AVI, audio alone otherwise.
        // Audio entry 1 must therefore remain a plain integer PCM entry without video; its rate,
        // bits and channels are overwritten next.
        o.def = video ? kAviTemplates[0] : kAudioTemplates[1];
        o.def.rate = pcm.nSamplesPerSec;
        o.def.bits = 16;
        o.def.channels = pcm.nChannels;
        // The whole format is kept, with whatever bytes the codec has after the WAVEFORMATEX
        // header, because BindOwned later passes on only a pointer to the start of it.
        o.audioCodec = c.format;
        s->owned.push_back(std::move(o));
    }
}

// Points a made template's definition at its own texts.
void BindOwned(tOWNEDTEMPLATE* t)
{
    // Must run again after any change to the name, description or audioCodec, since each can move
    // its storage. An empty audioCodec becomes a null pointer, which marks the audio as
    // uncompressed.
    t->def.name = t->name.c_str();
    t->def.description = t->description.c_str();
    t->def.audioCodec = t->audioCodec.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(t->audioCodec.data());
}

// The made templates not yet listed join the type's list, in the order they were made.
void ListOwned(tTYPESTATE* s)
{
    // Goes through the whole list but acts only on entries not yet listed, so it can be called
    // after each addition. New templates go to the end, which leaves existing indexes as they are.
    for (tOWNEDTEMPLATE& t : s->owned) {
        if (t.listed)
            continue;
        BindOwned(&t);
        t.listed = true;
        s->templates.push_back(t.def);
    }
}

// ---- the user's templates ----

CSrwLock g_FolderLock;
// Guarded by g_FolderLock and not by m_lock, because it is shared by the whole process and can be
// set without a CRenderTypes object.
std::wstring g_TemplateRoot;   // empty: under the user's local application data

// Copies the folder under the lock and works on the copy, so the shell call below runs without the
// lock held. Returns an empty string when no folder was set and the shell cannot supply one; the
// callers test for that before they build a path.
std::wstring TemplateRoot()
{
    std::wstring root;
    {
        std::lock_guard<CSrwLock> lock(g_FolderLock);
        root = g_TemplateRoot;
    }
    if (root.empty()) {
        wchar_t data[MAX_PATH] = L"";
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, data)))
            return std::wstring();
        root = std::wstring(data) + L"\\Tovin\\Render Templates";
    }
    return root;
}

// Each type has a subfolder named after its identifier, such as "wav" under the root. An empty
// root stays empty instead of turning into a path at the root of the current drive.
std::wstring TemplateFolder(const wchar_t* identifier)
{
    const std::wstring root = TemplateRoot();
    return root.empty() ? root : root + L"\\" + identifier;
}

// A name that is a plain file name of its own: no folder, device or wildcard characters, no
// leading space and no trailing dot or space.
bool ValidName(const wchar_t* name)
{
    // Counts at most one character past the limit, so an overlong or unterminated name is seen as
    // too long without being read to its end. A null name counts as length 0 and is refused.
    const size_t n = name ? wcsnlen(name, NKFIO_CUSTOM_NAME_CHARS + 1) : 0;
    if (n == 0 || n > NKFIO_CUSTOM_NAME_CHARS || name[0] == L' ' || name[n - 1] == L'.' || name[n - 1] == L' ')
        return false;
    // The name becomes part of a path in WriteCustom and DeleteCustomTemplate, so separators must
    // not get through: "a\b" would name a file in another folder.
    for (size_t i = 0; i < n; ++i)
        if (name[i] < 32 || wcschr(L"\\/:*?\"<>|", name[i]))
            return false;
    // Device names ("CON", "nul", "COM1" ...) name a device, not a file, whatever follows them.
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    // Only the part before the first dot counts, without trailing spaces: "NUL.mix" and "con .x"
    // are reduced to "NUL" and "con" and refused, while "Console" passes.
    std::wstring stem(name, n);
    const size_t dot = stem.find(L'.');
    if (dot != std::wstring::npos)
        stem.resize(dot);
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (const wchar_t* d : kDevices)
        if (_wcsicmp(stem.c_str(), d) == 0)
            return false;
    // Covers COM0 to COM9 and LPT0 to LPT9 in any case. The length test lets names such as "COM10"
    // or "Comp" through.
    if (stem.size() == 4 && (_wcsnicmp(stem.c_str(), L"COM", 3) == 0 || _wcsnicmp(stem.c_str(), L"LPT", 3) == 0) &&
        stem[3] >= L'0' && stem[3] <= L'9')
        return false;
    return true;
}

// The one gate for a user's template, whether it comes from a file through ReadCustom or from a
// caller through SaveCustomTemplate. Zero is accepted where it means the project's value. The
// values of a stream that is switched off are not checked.
bool ValidValues(const tNKCUSTOMTEMPLATE& c, tWRITERKIND kind)
{
    // A length of 256 means no terminator was found within the description, so it is refused
    // before other code reads it as a string.
    if (!ValidName(c.szName) || wcsnlen(c.szDescription, 256) >= 256)
        return false;
    if (!c.bAudio && !c.bVideo)
        return false;
    // Video CD takes no user templates at all, and of the remaining kinds only AVI can hold video.
    if (kind == WRITER_MPEG || (c.bVideo && kind != WRITER_AVI))
        return false;
    if (c.bAudio) {
        if (c.nRate && (c.nRate < 8000 || c.nRate > 192000))
            return false;
        // Float samples must state 32 bits outright. With integers, 0 leaves the depth to the
        // project, and Resolve may then still settle on floats.
        if (c.bFloat ? c.wBits != 32 : (c.wBits != 0 && c.wBits != 16 && c.wBits != 24))
            return false;
        if (c.nChannels != 0 && c.nChannels != 1 && c.nChannels != 2 && c.nChannels != 6)
            return false;
        // A split count of 2 asks for one file per bus, as in the last two audio templates. It is
        // refused for AVI and for six channels; 0 and 1 pass for both.
        if (c.nSplitCount < 0 || c.nSplitCount > 2 || (c.nSplitCount > 1 && (kind == WRITER_AVI || c.nChannels == 6)))
            return false;
    }
    if (c.bVideo) {
        // Zero or 16 to 8192. The test after it also wants width and height both zero or both set,
        // so that a template never mixes its own width with the project's height.
        auto size = [](int32_t v) { return v == 0 || (v >= 16 && v <= 8192); };
        if (!size(c.nWidth) || !size(c.nHeight) || (c.nWidth == 0) != (c.nHeight == 0))
            return false;
        // Written as the negation of what is allowed, so that a NaN, for which the comparisons are
        // false, is refused too. The pixel aspect test works the same way.
        if (!(c.dFrameRate == 0 || (c.dFrameRate >= 1 && c.dFrameRate <= 300)))
            return false;
        if (!(c.dPixelAspect == 0 || (c.dPixelAspect >= 0.1 && c.dPixelAspect <= 10)))
            return false;
        if (c.nFieldOrder < 0 || c.nFieldOrder > 2)
            return false;
    }
    return true;
}

// Expects values that passed ValidValues. It leaves the definition's text pointers null, so
// BindOwned or ListOwned must follow before the definition is used.
void ToDefinition(const tNKCUSTOMTEMPLATE& c, tOWNEDTEMPLATE* t)
{
    t->name = c.szName;
    t->description = c.szDescription[0] ? c.szDescription : L"A template of your own.";
    t->def = {};
    t->def.audio = c.bAudio != 0;
    // ValidValues does not look at audio values when audio is off, so they are cleared here
    // instead of being carried along unchecked.
    t->def.rate = c.bAudio ? c.nRate : 0;
    t->def.bits = c.bAudio ? c.wBits : 0;
    t->def.channels = c.bAudio ? c.nChannels : 0;
    t->def.floating = c.bAudio && c.bFloat;
    t->def.splitCount = c.bAudio ? c.nSplitCount : 0;
    t->def.video = c.bVideo != 0;
    t->def.width = c.nWidth;
    t->def.height = c.nHeight;
    t->def.frameRate = c.dFrameRate;
    t->def.pixelAspect = c.dPixelAspect;
    // The field order belongs to the template only together with a frame rate of its own. Without
    // one, Resolve takes the project's order, so a stored value would have no effect.
    t->def.fieldOrder = c.dFrameRate > 0 ? c.nFieldOrder : 0;
    t->custom = true;
    t->def.custom = true;
}

// Lets a caller start from an existing template's values. Zeros that mean "the project's" are
// passed on as zeros. The video compressor code, the compressed audio format and the fixed bit
// rates are not copied.
void FromDefinition(const tTEMPLATEDEF& d, tNKCUSTOMTEMPLATE* c)
{
    memset(c, 0, sizeof(*c));
    // wcsncpy adds no terminator when the text is cut at the limit; the zero left by the memset
    // above ends the string in that case.
    wcsncpy(c->szName, d.name ? d.name : L"", NKFIO_CUSTOM_NAME_CHARS);
    wcsncpy(c->szDescription, d.description ? d.description : L"", 255);
    c->bAudio = d.audio;
    c->nRate = d.rate;
    c->wBits = d.bits;
    c->nChannels = d.channels;
    c->bFloat = d.floating;
    c->nSplitCount = d.splitCount;
    c->bVideo = d.video;
    c->nWidth = d.width;
    c->nHeight = d.height;
    c->dFrameRate = d.frameRate;
    c->dPixelAspect = d.pixelAspect;
    c->nFieldOrder = d.fieldOrder;
}

const wchar_t kSection[] = L"Template";

// A missing key gives 0, which for most values means "the project's" and for the switches means
// off.
int32_t ReadInt(const wchar_t* file, const wchar_t* key)
{
    return static_cast<int32_t>(GetPrivateProfileIntW(kSection, key, 0, file));
}

double ReadDouble(const wchar_t* file, const wchar_t* key)
{
    wchar_t text[64] = L"";
    // The default text "0" keeps a missing key apart from a bad one: a missing key gives 0, the
    // project's value, while "abc" or an empty value gives -1.
    GetPrivateProfileStringW(kSection, key, L"0", text, 64, file);
    wchar_t* end = nullptr;
    const double v = wcstod(text, &end);
    return end && end != text ? v : -1;  // a value that is not a number fails the checks
}

// A template file; false when it is not one or holds values no writer of the kind takes.
bool ReadCustom(const wchar_t* file, tWRITERKIND kind, tNKCUSTOMTEMPLATE* c)
{
    memset(c, 0, sizeof(*c));
    // A file without the section or the key gives 0 here, so other files that happen to have the
    // extension are turned away before anything else is read.
    if (GetPrivateProfileIntW(kSection, L"Version", 0, file) != 1)
        return false;
    GetPrivateProfileStringW(kSection, L"Name", L"", c->szName, NKFIO_CUSTOM_NAME_CHARS + 1, file);
    GetPrivateProfileStringW(kSection, L"Description", L"", c->szDescription, 255, file);
    c->bAudio = ReadInt(file, L"Audio") != 0;
    // A negative number in the file becomes very large when converted, -1 turning into 4294967295,
    // and so fails the upper limit in ValidValues when the template has audio.
    c->nRate = static_cast<uint32_t>(ReadInt(file, L"Rate"));
    c->wBits = static_cast<uint16_t>(ReadInt(file, L"Bits"));
    c->nChannels = static_cast<uint16_t>(ReadInt(file, L"Channels"));
    c->bFloat = ReadInt(file, L"Float") != 0;
    c->nSplitCount = ReadInt(file, L"Split");
    c->bVideo = ReadInt(file, L"Video") != 0;
    c->nWidth = ReadInt(file, L"Width");
    c->nHeight = ReadInt(file, L"Height");
    c->dFrameRate = ReadDouble(file, L"FrameRate");
    c->dPixelAspect = ReadDouble(file, L"PixelAspect");
    c->nFieldOrder = ReadInt(file, L"FieldOrder");
    return ValidValues(*c, kind);
}

// Writes beside the file and replaces it only once the whole template was written.
HRESULT WriteCustom(const std::wstring& folder, const tNKCUSTOMTEMPLATE& c)
{
    // TemplateFolder returns an empty string when no root can be found; going on would build a
    // path that starts with a backslash.
    if (folder.empty())
        return E_FAIL;
    // The result is not tested, because an existing folder is also reported as an error. If the
    // folder really could not be made, the first put below fails.
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\" + c.szName + L".tvt";
    const std::wstring partial = file + L".tmp";
    // The profile functions merge keys into a file that is already there, so a partial file left
    // by an interrupted save must go first.
    DeleteFileW(partial.c_str());
    auto put = [&](const wchar_t* key, const std::wstring& value) {
        return WritePrivateProfileStringW(kSection, key, value.c_str(), partial.c_str()) != 0;
    };
    auto num = [](double v) {
        wchar_t t[64];
        // Ten significant digits: 30000/1001 is stored as 29.97002997 and read back by ReadDouble
        // as that slightly rounded value.
        _snwprintf(t, 64, L"%.10g", v);
        t[63] = 0;
        return std::wstring(t);
    };
    // The chain stops at the first key that cannot be written. Keys and the version must match
    // what ReadCustom reads, and the stored name must match the file name or LoadCustom passes the
    // file over.
    const bool ok = put(L"Version", L"1") && put(L"Name", c.szName) && put(L"Description", c.szDescription) &&
                    put(L"Audio", std::to_wstring(c.bAudio ? 1 : 0)) && put(L"Rate", std::to_wstring(c.nRate)) &&
                    put(L"Bits", std::to_wstring(c.wBits)) && put(L"Channels", std::to_wstring(c.nChannels)) &&
                    put(L"Float", std::to_wstring(c.bFloat ? 1 : 0)) && put(L"Split", std::to_wstring(c.nSplitCount)) &&
                    put(L"Video", std::to_wstring(c.bVideo ? 1 : 0)) && put(L"Width", std::to_wstring(c.nWidth)) &&
                    put(L"Height", std::to_wstring(c.nHeight)) && put(L"FrameRate", num(c.dFrameRate)) &&
                    put(L"PixelAspect", num(c.dPixelAspect)) && put(L"FieldOrder", std::to_wstring(c.nFieldOrder));
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, partial.c_str());  // flushes the cached file
    // The finished file takes the old one's place in one move, so a failed save leaves the earlier
    // template as it was and only the partial file is removed.
    if (!ok || !MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(partial.c_str());
        return E_FAIL;
    }
    return S_OK;
}

// The user's templates of a type, in the order of their names; files that are not templates are
// left alone.
void LoadCustom(tTYPESTATE* s, const wchar_t* identifier, tWRITERKIND kind)
{
    // Called from State after the compressor templates have been listed, so that the clash test
    // below sees their names as well.
    const std::wstring folder = TemplateFolder(identifier);
    if (folder.empty())
        return;
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*.tvt").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        // At most 500 files are taken. The limit applies before the sort, so in a fuller folder
        // the order in which the system reports files decides which ones are kept.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && files.size() < 500)
            files.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // Sorts by character code, so capitals come before small letters: "Zoom.tvt" stands before
    // "audio.tvt".
    std::sort(files.begin(), files.end());
    for (const std::wstring& name : files) {
        tNKCUSTOMTEMPLATE c;
        const std::wstring path = folder + L"\\" + name;
        // A file must carry its template's name: two files could otherwise name one template.
        if (!ReadCustom(path.c_str(), kind, &c) || _wcsicmp((std::wstring(c.szName) + L".tvt").c_str(), name.c_str()) != 0)
            continue;
        // Names must be unique within a type regardless of case, since SaveCustomTemplate finds
        // the template to replace by name. A file whose name is already in the list is skipped and
        // stays on disk.
        bool clash = false;
        for (const tTEMPLATEDEF& d : s->templates)
            clash = clash || _wcsicmp(d.name, c.szName) == 0;
        if (clash)
            continue;
        // The entry is added empty and filled in place, so its strings already have their final
        // address when ListOwned binds the pointers to them.
        s->owned.emplace_back();
        ToDefinition(c, &s->owned.back());
        ListOwned(s);
    }
}

class CRenderTypes;

// A thin handle for one type. GetClass makes a new one for each call, but the selection and
// formats live in the owner, so two handles of the same type see the same selected template.
class CWriteClass final : public CUnknownImpl<INkWriteFileClass> {
public:
    CWriteClass(CRenderTypes* owner, int32_t type);
    ~CWriteClass() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkWriteFileClass};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE GetTypeIndex(int32_t* index) override { return NkFio_Put(index, m_type); }
    HRESULT STDMETHODCALLTYPE GetClassId(CLSID* clsid) override { return NkFio_Put(clsid, *kTypes[m_type].clsid); }
    HRESULT STDMETHODCALLTYPE GetStreamFlags(uint32_t* flags) override { return NkFio_Put(flags, kTypes[m_type].flags); }
    // WAV files keep markers, regions and texts; the templates of video types take the host's
    // video render options.
    HRESULT STDMETHODCALLTYPE GetAttributes(uint32_t* attributes) override
    {
        return NkFio_Put(attributes, (kTypes[m_type].kind == WRITER_WAV ? static_cast<uint32_t>(NKFIO_ATTR_MARKERS) : 0u) |
                                         (kTypes[m_type].flags & NKFIO_WRITES_VIDEO ? static_cast<uint32_t>(NKFIO_ATTR_RENDEROPTIONS) : 0u));
    }
    HRESULT STDMETHODCALLTYPE CreateWriter(INkFileWriter** out) override;
    HRESULT STDMETHODCALLTYPE GetTemplateRecord(tNKTEMPLATERECORD** out) override;
    HRESULT STDMETHODCALLTYPE FreeTemplateRecord(tNKTEMPLATERECORD* record) override
    {
        // Frees what MakeRecord allocated with new. Null is accepted, which lets
        // NkFioValidateTemplate call this after a failed GetTemplateRecord; a stream the template
        // lacks is a null pointer, which delete ignores.
        if (!record)
            return S_OK;
        delete record->pAudio;
        delete record->pVideo;
        delete record;
        return S_OK;
    }
    // A Video CD's streams are fixed.
    HRESULT STDMETHODCALLTYPE AllowsCustomTemplates() override
    {
        return kTypes[m_type].kind == WRITER_MPEG ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE HasAboutBox() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowAbout(HWND owner) override
    {
        wchar_t text[400];
        _snwprintf(text, 400, L"%ls (%ls)\n\nWritten by the built-in file-format layer.", kTypes[m_type].description,
                   kTypes[m_type].pattern);
        text[399] = 0;
        MessageBoxW(owner, text, kTypes[m_type].description, MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatterns(wchar_t* buffer, int32_t capacity) override
    {
        return Text_Copy(buffer, capacity, kTypes[m_type].pattern);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(wchar_t* buffer, int32_t capacity) override
    {
        return Text_Copy(buffer, capacity, kTypes[m_type].description);
    }
    HRESULT STDMETHODCALLTYPE GetIdentifier(wchar_t* buffer, int32_t capacity) override
    {
        return Text_Copy(buffer, capacity, kTypes[m_type].identifier);
    }

private:
    CRenderTypes* m_owner;
    // Checked by GetClass before the object is made, so the methods index kTypes with it without
    // testing it again.
    int32_t m_type;
};

// The template methods work by type and template index under m_lock. An index holds until a user's
// template is deleted, which moves the later ones down by one; saving adds at the end or replaces
// in place.
class CRenderTypes final : public CUnknownImpl<INkFileIORender> {
public:
    // Only copies the fixed tables. Searching for compressors and reading template folders wait
    // for the first State call on a type, so making the object touches no files.
    CRenderTypes()
    {
        for (int32_t t = 0; t < kTypeCount; ++t) {
            tTYPESTATE& s = m_types[t];
            if (kTypes[t].kind == WRITER_AVI)
                s.templates.assign(std::begin(kAviTemplates), std::end(kAviTemplates));
            else if (kTypes[t].kind == WRITER_MPEG)
                s.templates.assign(std::begin(kMpegTemplates), std::end(kMpegTemplates));
            else
                s.templates.assign(std::begin(kAudioTemplates), std::end(kAudioTemplates));
        }
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkFileIORender};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE GetTypeCount(int32_t* count) override { return NkFio_Put(count, kTypeCount); }
    HRESULT STDMETHODCALLTYPE GetClass(int32_t type, INkWriteFileClass** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (type < 0 || type >= kTypeCount)
            return E_INVALIDARG;
        *out = new (std::nothrow) CWriteClass(this, type);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindClass(REFCLSID clsid, INkWriteFileClass** out) override
    {
        // Cleared first so that the caller has a null pointer when no type matches. On a match
        // GetClass itself tests out and reports a null one.
        if (out)
            *out = nullptr;
        for (int32_t t = 0; t < kTypeCount; ++t)
            if (IsEqualCLSID(clsid, *kTypes[t].clsid))
                return GetClass(t, out);
        return NKFIO_E_NOTINSTALLED;
    }
    HRESULT STDMETHODCALLTYPE FindClassByText(const wchar_t* text, INkWriteFileClass** out) override
    {
        if (out)
            *out = nullptr;
        if (!text)
            return E_POINTER;
        // Accepts an extension, a pattern or a description, ignoring case. "  *.wav" loses its
        // blanks, star and dot and matches "wav"; "AVI Video" is compared whole, using the text
        // with only the blanks removed.
        while (*text == L' ' || *text == L'\t')
            ++text;
        const wchar_t* ext = text;
        if (ext[0] == L'*')
            ++ext;
        if (ext[0] == L'.')
            ++ext;
        for (int32_t t = 0; t < kTypeCount; ++t)
            if (_wcsicmp(ext, kTypes[t].identifier) == 0 || _wcsicmp(text, kTypes[t].description) == 0)
                return GetClass(t, out);
        return NKFIO_E_NOTINSTALLED;
    }
    HRESULT STDMETHODCALLTYPE SetProjectFormats(int32_t type, const WAVEFORMATEX* audio, const BITMAPINFOHEADER* video,
                                                const void* videoFormat64, int32_t videoOutputs) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        // Each call replaces the whole set for this type: a null pointer marks that format as
        // unknown and Resolve falls back on its defaults instead of an earlier value. Only the
        // WAVEFORMATEX header is copied, without extra bytes.
        s->haveAudio = audio != nullptr;
        if (audio)
            s->audio = *audio;
        // A height below zero is valid and marks rows stored from the top down, so only zero is
        // refused; Resolve takes the absolute value.
        s->haveVideo = video && video->biWidth > 0 && video->biHeight != 0;
        if (s->haveVideo)
            s->video = *video;
        s->haveTiming = videoFormat64 != nullptr;
        if (videoFormat64)
            memcpy(s->timing, videoFormat64, 64);
        s->outputs = videoOutputs;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateCount(int32_t type, int32_t* count) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        // The count covers compressor and user templates as well, because State has already loaded
        // them by the time it returns.
        return NkFio_Put(count, static_cast<int32_t>(s->templates.size()));
    }
    HRESULT STDMETHODCALLTYPE SelectTemplate(int32_t type, int32_t index) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s || index < 0 || index >= static_cast<int32_t>(s->templates.size()))
            return E_INVALIDARG;
        s->selected = index;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSelectedTemplate(int32_t type, int32_t* index) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        return NkFio_Put(index, s->selected);
    }
    HRESULT STDMETHODCALLTYPE GetTemplateName(int32_t type, int32_t index, wchar_t* buffer, int32_t capacity) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        const tTEMPLATEDEF* d = Template(type, index);
        // Copies the text while the lock is held, since saving or deleting a template under the
        // same name can free the string the definition points at.
        return d ? Text_Copy(buffer, capacity < 260 ? capacity : 260, d->name) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateDescription(int32_t type, int32_t index, wchar_t* buffer,
                                                     int32_t capacity) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        const tTEMPLATEDEF* d = Template(type, index);
        return d ? Text_Copy(buffer, capacity < 1024 ? capacity : 1024, d->description) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateSize(int32_t type, int32_t index, uint32_t* bytes) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        return Template(type, index) ? NkFio_Put(bytes, static_cast<uint32_t>(sizeof(tTEMPLATEDEF))) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateAttribute(int32_t type, int32_t index, int32_t id, void* out,
                                                   uint32_t size) override
    {
        if (!out)
            return E_POINTER;
        std::lock_guard<CSrwLock> lock(m_lock);
        tRESOLVED r;
        // Works from the resolved values, so a template that follows the project answers with the
        // project's numbers. It reads the given index, not the selected one.
        if (!Resolve(type, index, &r))
            return E_INVALIDARG;
        int32_t value = 0;
        switch (id) {
        case NKFIO_TATTR_CHANNELLAYOUT:
            // One low bit for each channel: 1 for mono, 3 for stereo, 63 for six channels, and 0
            // without audio.
            value = !r.audio ? 0 : r.channels == 1 ? 1 : r.channels == 6 ? 63 : 3;
            break;
        case NKFIO_TATTR_AUDIO: value = r.audio ? 1 : 0; break;
        case NKFIO_TATTR_VIDEO: value = r.video ? 1 : 0; break;
        case NKFIO_TATTR_WIDTH: value = r.video ? r.width : 0; break;
        case NKFIO_TATTR_HEIGHT: value = r.video ? r.height : 0; break;
        case NKFIO_TATTR_VIDEOBITRATE:
            // Uncompressed frames count their bytes; a compressor's rate is not known ahead.
            value = !r.video ? 0
                    : r.videoBitRate ? static_cast<int32_t>(r.videoBitRate)
                    : r.codec ? 0
                              : static_cast<int32_t>(std::min(2.0e9, static_cast<double>(r.width) * r.height * 24 * r.frameRate));
            break;
        case NKFIO_TATTR_AUDIOBITRATE:
            // Takes the template's fixed rate first, then the compressed format's, then plain PCM:
            // 48,000 x 16 x 2 gives 1,536,000.
            value = !r.audio ? 0
                    : r.audioBitRate ? static_cast<int32_t>(r.audioBitRate)
                    : r.audioCodec ? static_cast<int32_t>(r.audioCodec->nAvgBytesPerSec * 8)
                                   : static_cast<int32_t>(r.rate * r.bits * r.channels);
            break;
        case NKFIO_TATTR_VIDEOFORMAT:
            // This is the one attribute that needs 64 bytes and returns from inside the switch;
            // the others share the four-byte copy at the end.
            if (size < 64 || !r.video)
                return E_INVALIDARG;
            MakeTiming(static_cast<uint8_t*>(out), r.frameRate, r.fieldOrder, r.pixelAspect);
            return S_OK;
        default: return E_INVALIDARG;
        }
        if (size < sizeof(value))
            return E_INVALIDARG;
        memcpy(out, &value, sizeof(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RememberTemplate(int32_t type, const wchar_t* name) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        s->remembered = name ? name : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRememberedTemplate(int32_t type, wchar_t* buffer, int32_t capacity) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        return s ? Text_Copy(buffer, capacity, s->remembered.c_str()) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE FindTemplate(int32_t type, const wchar_t* name, int32_t* index) override
    {
        if (!index)
            return E_POINTER;
        *index = -1;
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s || !name)
            return E_INVALIDARG;
        // Compares with case, unlike the checks made on saving and loading. An unknown name is not
        // an error: it gives S_FALSE with the index at -1.
        for (size_t i = 0; i < s->templates.size(); ++i)
            if (wcscmp(s->templates[i].name, name) == 0) {
                *index = static_cast<int32_t>(i);
                return S_OK;
            }
        return S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE SaveCustomTemplate(int32_t type, const tNKCUSTOMTEMPLATE* custom, int32_t* index) override
    {
        if (index)
            *index = -1;
        if (!custom)
            return E_POINTER;
        std::lock_guard<CSrwLock> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s || !ValidValues(*custom, kTypes[type].kind))
            return E_INVALIDARG;
        int32_t same = -1;
        // Looks for the name without regard to case, as the file system does, because two such
        // names would end up in the same file.
        for (size_t i = 0; i < s->templates.size(); ++i)
            if (_wcsicmp(s->templates[i].name, custom->szName) == 0)
                same = static_cast<int32_t>(i);
        if (same >= 0 && !s->templates[static_cast<size_t>(same)].custom)
            return E_INVALIDARG;  // a built-in template's name
        // The file is written before the list is touched, so a failed save leaves the templates in
        // memory unchanged.
        HRESULT hr = WriteCustom(TemplateFolder(kTypes[type].identifier), *custom);
        if (FAILED(hr))
            return hr;
        if (same >= 0) {
            // Replaced where it stands: its index does not change.
            for (tOWNEDTEMPLATE& t : s->owned)
                if (t.custom && _wcsicmp(t.name.c_str(), custom->szName) == 0) {
                    // This frees the texts that the copy in templates still points at, so the new
                    // definition must be bound and copied back before the lock is released.
                    ToDefinition(*custom, &t);
                    BindOwned(&t);
                    t.listed = true;
                    s->templates[static_cast<size_t>(same)] = t.def;
                }
        } else {
            // The new template goes to the end, so the selection and the other indexes stay valid.
            s->owned.emplace_back();
            ToDefinition(*custom, &s->owned.back());
            ListOwned(s);
            same = static_cast<int32_t>(s->templates.size()) - 1;
        }
        if (index)
            *index = same;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteCustomTemplate(int32_t type, int32_t index) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        const tTEMPLATEDEF* d = Template(type, index);
        if (!d)
            return E_INVALIDARG;
        if (!d->custom)
            return E_ACCESSDENIED;
        tTYPESTATE* s = &m_types[type];
        // Copied because d->name points into the owned entry and d itself into the templates
        // vector; both are erased below while the name is still needed.
        const std::wstring name = d->name;
        const std::wstring file = TemplateFolder(kTypes[type].identifier) + L"\\" + name + L".tvt";
        // A file that has already gone is no obstacle, and the template is still removed from the
        // list. Any other error leaves the list as it is.
        if (!DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            return HRESULT_FROM_WIN32(GetLastError());
        s->templates.erase(s->templates.begin() + index);
        for (auto t = s->owned.begin(); t != s->owned.end(); ++t)
            if (t->custom && t->name == name) {
                s->owned.erase(t);
                break;
            }
        // Keeps the selection on the same template as the later ones move down: with 12 selected,
        // deleting 10 makes it 11. If the selected template itself goes, the selection returns to
        // template 0.
        if (s->selected == index)
            s->selected = 0;
        else if (s->selected > index)
            --s->selected;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsCustomTemplate(int32_t type, int32_t index) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        const tTEMPLATEDEF* d = Template(type, index);
        return !d ? E_INVALIDARG : d->custom ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateValues(int32_t type, int32_t index, tNKCUSTOMTEMPLATE* values) override
    {
        if (!values)
            return E_POINTER;
        std::lock_guard<CSrwLock> lock(m_lock);
        const tTEMPLATEDEF* d = Template(type, index);
        if (!d)
            return E_INVALIDARG;
        FromDefinition(*d, values);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateFolder(int32_t type, wchar_t* buffer, int32_t capacity) override
    {
        // Tests the index itself instead of calling State, so asking for the folder neither takes
        // m_lock nor loads any templates.
        if (type < 0 || type >= kTypeCount)
            return E_INVALIDARG;
        return Text_Copy(buffer, capacity < 1024 ? capacity : 1024, TemplateFolder(kTypes[type].identifier).c_str());
    }

    // For the classes.
    HRESULT MakeRecord(int32_t type, tNKTEMPLATERECORD** out);
    HRESULT MakeWriter(int32_t type, INkFileWriter** out);

private:
    // The entry point to a type's state, which the callers use with m_lock held; it takes no lock
    // on m_lock itself. Returns null for an index out of range. Compressor templates must be
    // listed before the user's, because LoadCustom skips names already taken.
    tTYPESTATE* State(int32_t type)
    {
        if (type < 0 || type >= kTypeCount)
            return nullptr;
        tTYPESTATE* s = &m_types[type];
        if (kTypes[type].kind == WRITER_AVI && !m_compressorsListed) {
            // Set before the search, so the search runs once for the type whatever it finds.
            m_compressorsListed = true;
            AddCompressorTemplates(s, Codecs().video);
            AddAcmTemplates(s, true, Codecs().audio);
            ListOwned(s);
        }
        if (kTypes[type].kind == WRITER_WAV && !m_audioCompressorsListed) {
            m_audioCompressorsListed = true;
            AddAcmTemplates(s, false, Codecs().audio);
            ListOwned(s);
        }
        if (!s->customLoaded) {
            s->customLoaded = true;
            LoadCustom(s, kTypes[type].identifier, kTypes[type].kind);
        }
        return s;
    }
    // The pointer leads into the templates vector and is good only while m_lock is held and
    // nothing is added or removed.
    const tTEMPLATEDEF* Template(int32_t type, int32_t index)
    {
        tTYPESTATE* s = State(type);
        if (!s || index < 0 || index >= static_cast<int32_t>(s->templates.size()))
            return nullptr;
        return &s->templates[static_cast<size_t>(index)];
    }
    bool Resolve(int32_t type, int32_t index, tRESOLVED* r)
    {
        const tTEMPLATEDEF* d = Template(type, index);
        if (!d)
            return false;
        // Indexing is in range here because Template has already refused a bad type.
        const tTYPESTATE& s = m_types[type];
        r->audio = d->audio;
        r->video = d->video;
        r->floating = d->floating;
        // Each value is chosen in the same order: the template's own, then the project's if it was
        // given and is usable, then a fixed default such as 48,000 Hz, 640x480 or 25 frames per
        // second.
        r->rate = d->rate ? d->rate : (s.haveAudio && s.audio.nSamplesPerSec ? s.audio.nSamplesPerSec : 48000);
        uint16_t bits = d->bits ? d->bits : (s.haveAudio ? s.audio.wBitsPerSample : 16);
        if (!d->bits) {
            // The project's depth as the render writes it: 16 or 24-bit integers, or 32-bit floats.
            if (bits >= 32) {
                bits = 32;
                r->floating = true;
            } else if (bits > 16) {
                bits = 24;
            } else {
                bits = 16;
            }
        }
        r->bits = bits;
        // The project's channel count matters only when it is six; mono or any other count comes
        // out as stereo.
        r->channels = d->channels ? d->channels : (s.haveAudio && s.audio.nChannels == 6 ? 6 : 2);
        r->width = d->width ? d->width : (s.haveVideo ? s.video.biWidth : 640);
        r->height = d->height ? d->height : (s.haveVideo ? (s.video.biHeight < 0 ? -s.video.biHeight : s.video.biHeight) : 480);
        r->frameRate = d->frameRate > 0 ? d->frameRate : (s.haveTiming && TimingRate(s.timing) > 0 ? TimingRate(s.timing) : 25.0);
        r->pixelAspect = d->pixelAspect > 0 ? d->pixelAspect
                                            : (s.haveTiming && TimingAspect(s.timing) > 0 ? TimingAspect(s.timing) : 1.0);
        // Tied to the template's frame rate and not to its own value, because 0 is a real field
        // order, progressive, and cannot also stand for "not set".
        r->fieldOrder = d->frameRate > 0 ? d->fieldOrder : (s.haveTiming ? TimingField(s.timing) : 0);
        r->codec = d->codec;
        r->splitCount = d->splitCount;
        r->audioCodec = d->audioCodec;
        r->videoBitRate = d->videoBitRate;
        r->audioBitRate = d->audioBitRate;
        return true;
    }

    CSrwLock m_lock;
    tTYPESTATE m_types[kTypeCount];
    // The installed compressors, found once for every type that offers them.
    const tCODECLIST& Codecs()
    {
        // The AVI and WAV types share one search. TemplateRoot takes g_FolderLock while m_lock is
        // held, so code that holds g_FolderLock must not call into this class.
        if (!m_codecsFound) {
            m_codecsFound = true;
            const std::wstring root = TemplateRoot();
            m_codecs = CodecList_Get(root.empty() ? root : root + L"\\Codecs.cache");
        }
        return m_codecs;
    }
    bool m_compressorsListed = false;
    bool m_audioCompressorsListed = false;
    bool m_codecsFound = false;
    tCODECLIST m_codecs;
};

// Describes the uncompressed samples and frames for the selected template, even when a compressor
// is chosen; the compressor goes to the writer through MakeWriter. The record belongs to the
// caller and is returned through FreeTemplateRecord.
HRESULT CRenderTypes::MakeRecord(int32_t type, tNKTEMPLATERECORD** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::lock_guard<CSrwLock> lock(m_lock);
    tTYPESTATE* s = State(type);
    tRESOLVED r;
    // A selection is always inside the list, since SelectTemplate checks it and
    // DeleteCustomTemplate adjusts it, so in practice a bad type is what fails here.
    if (!s || !Resolve(type, s->selected, &r))
        return E_INVALIDARG;
    tNKTEMPLATERECORD* rec = new (std::nothrow) tNKTEMPLATERECORD{};
    if (!rec)
        return E_OUTOFMEMORY;
    if (r.audio) {
        rec->pAudio = new (std::nothrow) tNKAUDIOTEMPLATE{};
        if (!rec->pAudio) {
            delete rec;
            return E_OUTOFMEMORY;
        }
        WAVEFORMATEX& f = rec->pAudio->format;
        f.wFormatTag = r.floating ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        f.nChannels = r.channels;
        f.nSamplesPerSec = r.rate;
        f.wBitsPerSample = r.bits;
        // Bytes for one sample of each channel: six channels at 24 bits give 18, and at 48,000 Hz
        // that is 864,000 bytes per second.
        f.nBlockAlign = static_cast<WORD>(r.channels * r.bits / 8);
        f.nAvgBytesPerSec = f.nBlockAlign * r.rate;
        f.cbSize = 0;
        rec->pAudio->nSplitCount = r.splitCount;
    }
    if (r.video) {
        rec->pVideo = new (std::nothrow) tNKVIDEOTEMPLATE{};
        if (!rec->pVideo) {
            // The record holds plain pointers, so the audio part has to be deleted by hand here;
            // it is null when the template has no audio.
            delete rec->pAudio;
            delete rec;
            return E_OUTOFMEMORY;
        }
        tNKVIDEOTEMPLATE* v = rec->pVideo;
        v->nStreams = 1;
        BITMAPINFOHEADER& h = v->header[0];
        h.biSize = sizeof(h);
        h.biWidth = r.width;
        h.biHeight = r.height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        // Rows are padded to a multiple of four bytes. A width of 853 needs 2,559 bytes, and
        // (20,472 + 31) / 32 * 4 gives 2,560 for each row.
        h.biSizeImage = static_cast<DWORD>(((r.width * 24 + 31) / 32) * 4 * r.height);
        // One stream is announced, yet the second header and format are filled as copies of the
        // first, so neither slot is left zeroed.
        v->header[1] = h;
        MakeTiming(v->format[0], r.frameRate, r.fieldOrder, r.pixelAspect);
        memcpy(v->format[1], v->format[0], 64);
    }
    *out = rec;
    return S_OK;
}

// Passes on only the kind of writer and the compressors. Sample rate, frame size and split count
// are not given to the writer here; they are in the record from MakeRecord.
HRESULT CRenderTypes::MakeWriter(int32_t type, INkFileWriter** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::lock_guard<CSrwLock> lock(m_lock);
    tTYPESTATE* s = State(type);
    tRESOLVED r;
    if (!s || !Resolve(type, s->selected, &r))
        return E_INVALIDARG;
    tWRITERCHOICE choice = {kTypes[type].kind, r.codec, 0, r.audioCodec};
    return Writer_Create(choice, out);
}

CWriteClass::CWriteClass(CRenderTypes* owner, int32_t type) : m_owner(owner), m_type(type)
{
    // The reference keeps the owner and its state alive while a handle exists, even after the
    // caller has released the CRenderTypes object.
    m_owner->AddRef();
}

CWriteClass::~CWriteClass()
{
    m_owner->Release();
}

HRESULT STDMETHODCALLTYPE CWriteClass::CreateWriter(INkFileWriter** out)
{
    return m_owner->MakeWriter(m_type, out);
}

HRESULT STDMETHODCALLTYPE CWriteClass::GetTemplateRecord(tNKTEMPLATERECORD** out)
{
    return m_owner->MakeRecord(m_type, out);
}

} // namespace

// Maps a writer kind to its creator. Wave64 passes no audio compressor and the MPEG writer takes
// no choices, so codec settings have an effect only for WAV and AVI.
HRESULT Writer_Create(const tWRITERCHOICE& choice, INkFileWriter** out)
{
    switch (choice.kind) {
    case WRITER_WAV: return PcmWriter_Create(false, choice.audioCodec, out);
    case WRITER_WAVE64: return PcmWriter_Create(true, nullptr, out);
    case WRITER_AVI: return AviWriter_Create(choice.codec, choice.quality, choice.audioCodec, out);
    case WRITER_MPEG: return MpegWriter_Create(out);
    }
    return E_INVALIDARG;
}

namespace {

// Collects restrictions, exclusions and extra rows, then Build turns them into the rows that the
// reading methods use. Changes made after Build do not show until Build is called again, and
// before the first Build the list is empty.
class CTypeList final : public CUnknownImpl<INkFileTypeList> {
public:
    explicit CTypeList(INkFileIORender* types) : m_types(types) { m_types->AddRef(); }
    ~CTypeList() override { m_types->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkFileTypeList};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE Restrict(uint32_t streamFlags) override
    {
        // Replaces the earlier restriction. Zero lifts it, as Build tests the flags only when some
        // are set.
        m_flags = streamFlags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExcludeClasses(const CLSID* classes, int32_t count) override
    {
        if (count < 0 || (count && !classes))
            return E_INVALIDARG;
        // Adds to the classes already excluded; nothing takes them off again. A count of 0 with a
        // null pointer is accepted and adds nothing.
        m_excluded.insert(m_excluded.end(), classes, classes + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddPseudoType(int32_t index, const wchar_t* description, const wchar_t* pattern) override
    {
        // The index must be negative so that callers can tell such a row from a real type, and so
        // that IndexOfClass passes over it.
        if (index >= 0 || !description || !pattern)
            return E_INVALIDARG;
        // The class identifier is left out of the braces and is therefore zero.
        m_pseudo.push_back({index, description, pattern});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Build() override
    {
        m_rows.clear();
        int32_t count = 0;
        m_types->GetTypeCount(&count);
        for (int32_t t = 0; t < count; ++t) {
            INkWriteFileClass* c = nullptr;
            if (FAILED(m_types->GetClass(t, &c)) || !c)
                continue;
            uint32_t flags = 0;
            CLSID clsid = {};
            wchar_t description[128] = L"", pattern[64] = L"";
            c->GetStreamFlags(&flags);
            c->GetClassId(&clsid);
            c->GetDescription(description, 128);
            c->GetPatterns(pattern, 64);
            c->Release();
            // One shared flag is enough: AVI writes audio and video, so it stays in a list
            // restricted to audio, while WAV drops out of one restricted to video.
            bool excluded = m_flags && !(flags & m_flags);
            for (const CLSID& e : m_excluded)
                excluded = excluded || IsEqualCLSID(e, clsid);
            if (!excluded)
                m_rows.push_back({t, description, pattern, clsid});
        }
        // Added last and not filtered, so these rows follow the real types whatever the
        // restriction is.
        for (const tROW& p : m_pseudo)
            m_rows.push_back(p);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFilterText(HGLOBAL* text) override
    {
        if (!text)
            return E_POINTER;
        std::wstring all;
        // Builds the filter form that the Windows file dialogs take: "WAV Audio (*.wav)", a zero,
        // "*.wav", a zero, and one more zero after the last pair. The pairs follow the rows, so
        // the dialog's filter index, which counts from 1, is the row plus 1.
        for (const tROW& r : m_rows)
            all += r.description + L" (" + r.pattern + L")" + L'\0' + r.pattern + L'\0';
        all += L'\0';
        *text = GlobalAlloc(GMEM_FIXED, all.size() * sizeof(wchar_t));
        if (!*text)
            return E_OUTOFMEMORY;
        // A GMEM_FIXED handle is itself the memory's address, so it needs no GlobalLock. The size
        // includes the embedded zeros. The block belongs to the caller.
        memcpy(*text, all.data(), all.size() * sizeof(wchar_t));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCount(int32_t* count) override
    {
        return NkFio_Put(count, static_cast<int32_t>(m_rows.size()));
    }
    HRESULT STDMETHODCALLTYPE GetItem(int32_t row, int32_t* type, wchar_t* extension, int32_t capacity) override
    {
        if (row < 0 || row >= static_cast<int32_t>(m_rows.size()))
            return E_INVALIDARG;
        const tROW& r = m_rows[static_cast<size_t>(row)];
        // Either output may be left out by passing null. For an added row the type is the negative
        // index it was given.
        if (type)
            *type = r.type;
        if (extension && capacity > 0) {
            // The text after the pattern's first ".", at most 18 characters.
            const size_t dot = r.pattern.find(L'.');
            std::wstring e = dot == std::wstring::npos ? L"" : r.pattern.substr(dot + 1, 18);
            // Keeps the first of several patterns: "*.mpg;*.mpeg" is cut to "mpg;*.mpeg" above and
            // then to "mpg". A pattern without a dot gives an empty extension.
            const size_t end = e.find_first_of(L";, ");
            if (end != std::wstring::npos)
                e.resize(end);
            Text_Copy(extension, capacity, e.c_str());
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IndexOfClass(REFCLSID clsid, int32_t* row) override
    {
        if (!row)
            return E_POINTER;
        *row = -1;
        // Finds the row, not the type index; the two differ once a type has been filtered out. A
        // class that is not in the list gives S_FALSE and -1.
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].type >= 0 && IsEqualCLSID(m_rows[i].clsid, clsid)) {
                *row = static_cast<int32_t>(i);
                return S_OK;
            }
        return S_FALSE;
    }

private:
    struct tROW {
        int32_t type;
        std::wstring description, pattern;
        CLSID clsid;
    };
    // Referenced for the life of the list, because Build asks it for the types again on each call.
    INkFileIORender* m_types;
    uint32_t m_flags = 0;
    std::vector<CLSID> m_excluded;
    std::vector<tROW> m_pseudo, m_rows;
};

} // namespace

HRESULT TypeList_Create(INkFileIORender* types, INkFileTypeList** out)
{
    if (!out)
        return E_POINTER;
    *out = types ? new (std::nothrow) CTypeList(types) : nullptr;
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT RenderTypes_Create(INkFileIORender** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CRenderTypes();
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace fio

// Null goes back to the folder under the user's application data. Call it before the types are
// first used: each CRenderTypes reads a type's folder once, while saving and deleting look the
// folder up on every call.
NKAPI void NKCALL NkFileIO_SetTemplateFolder(const wchar_t* folder)
{
    std::lock_guard<CSrwLock> lock(fio::g_FolderLock);
    fio::g_TemplateRoot = folder ? folder : L"";
}

NKAPI HRESULT NKCALL NkShowFioInstallWizard(HWND owner, INkFileIOManager* manager, int32_t type, int32_t mode)
{
    (void)manager;
    (void)type;
    (void)mode;
    MessageBoxW(owner, L"The component this file type needs is not installed, and it cannot be installed from here.",
                L"File Format", MB_OK | MB_ICONEXCLAMATION);
    // Tells the caller that nothing was installed without reporting an error.
    return S_FALSE;
}

// Tests the selected template by building its record and throwing it away. The result of that
// attempt is returned whether or not a message is shown; the message appears only for mode 1.
NKAPI HRESULT NKCALL NkFioValidateTemplate(HWND owner, INkFileIOManager* manager, int32_t type, int32_t mode)
{
    if (!manager)
        return E_POINTER;
    INkFileIORender* types = nullptr;
    HRESULT hr = manager->QueryInterface(IID_INkFileIORender, reinterpret_cast<void**>(&types));
    if (FAILED(hr))
        return hr;
    INkWriteFileClass* c = nullptr;
    hr = types->GetClass(type, &c);
    tNKTEMPLATERECORD* record = nullptr;
    if (SUCCEEDED(hr))
        hr = c->GetTemplateRecord(&record);
    // The class object is null when the type index is refused. The record may still be null here,
    // which FreeTemplateRecord accepts.
    if (c) {
        c->FreeTemplateRecord(record);
        c->Release();
    }
    if (FAILED(hr) && mode == 1) {
        int32_t index = 0;
        wchar_t name[260] = L"", text[400];
        // Their results are not tested: if the type itself is invalid, the index stays 0 and the
        // name stays as it was initialized.
        types->GetSelectedTemplate(type, &index);
        types->GetTemplateName(type, index, name, 260);
        _snwprintf(text, 400, L"The template '%ls' cannot be used for this file type.", name);
        text[399] = 0;
        MessageBoxW(owner, text, L"File Format", MB_OK | MB_ICONEXCLAMATION);
    }
    types->Release();
    return hr;
}
