// What the writers share: their sources, the target's name and progress reports.
#pragma once

#include "platform/fileio/fio_write.h"

namespace fio {

class CWriterBase : public CUnknownImpl<INkFileWriter> {
public:
    ~CWriterBase() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE SetFileName(const wchar_t* path) override;
    HRESULT STDMETHODCALLTYPE AddStream(IUnknown* source, int32_t index) override;
    HRESULT STDMETHODCALLTYPE SetMetadata(IUnknown* metadata) override;

protected:
    virtual bool TakesVideo() const = 0;
    // The audio source's format checked and made whole (extensible above two channels).
    HRESULT ReadAudioFormat(WAVEFORMATEXTENSIBLE* format);
    // frames from first, silence where the source has none.
    HRESULT ReadAudio(int64_t first, uint8_t* buffer, int32_t frames, uint32_t align);
    // Reports done units: 0x8004E00C when the writer is to stop.
    static HRESULT Report(IRenderProgress* progress, int64_t done);

    wchar_t m_path[MAX_PATH] = {};
    INkAudioStream* m_audio = nullptr;
    INkVideoStream* m_video = nullptr;
    IUnknown* m_metadata = nullptr;
};

// A row of w 32-bit pixels as 24-bit ones.
void Row32To24(const uint8_t* s, uint8_t* d, int32_t w);

// codec: a compressed format the installed audio compressors encode the PCM to (WAV only), or null.
HRESULT PcmWriter_Create(bool wave64, const WAVEFORMATEX* codec, INkFileWriter** out);
// audioCodec: the compressed format of the audio stream, or null for PCM.
HRESULT AviWriter_Create(uint32_t codec, int32_t quality, const WAVEFORMATEX* audioCodec, INkFileWriter** out);
// An MPEG-1 system stream for a Video CD.
HRESULT MpegWriter_Create(INkFileWriter** out);

} // namespace fio
