/*
 * Serves the clipboard's current bitmap through the video stream interface. Each format or frame
 * request opens the clipboard afresh, checks its DIB and, in copy mode, converts it into a 32-bit
 * picture the object holds. A mutex guards that picture and the clipboard state. GetFrame returns
 * with the mutex still taken, so each successful call must be paired with ReleaseFrame on the same
 * thread, as a Windows mutex belongs to the thread that took it.
 */
#include "video/clipboard_source.h"

#include <windows.h>
#include <string.h>

#include <new>
#include <vector>

#include "include/videoformat.h"
#include "nkfileio.h"
#include "video/video_pixels.h"

namespace {

constexpr DWORD kCodeNKDB = MAKEFOURCC('N', 'K', 'D', 'B');
constexpr DWORD kCodeNKGS = MAKEFOURCC('N', 'K', 'G', 'S');

// The header bytes of a DIB with its masks or colour table.
uint32_t HeaderBytes(const BITMAPINFOHEADER* h)
{
    // Only the plain 40-byte header has its three masks behind it; larger headers contain them. An
    // 8-bit image with biClrUsed 0 has the full table: 40 + 4 * 256 = 1064 bytes.
    uint32_t bytes = h->biSize;
    if (h->biCompression == BI_BITFIELDS && h->biSize == sizeof(BITMAPINFOHEADER))
        bytes += 12;
    else if (h->biBitCount <= 8)
        bytes += 4 * (h->biClrUsed ? h->biClrUsed : (1u << h->biBitCount));
    return bytes;
}

class CClipboardImageSource final : public INkVideoStream {
public:
    explicit CClipboardImageSource(int copyMode) : m_copyMode(copyMode) { VideoFormatDesc_Init(&m_format, 0, 0, 1.0); }
    ~CClipboardImageSource()
    {
        if (m_lock)
            CloseHandle(m_lock);
    }

    // Must succeed before the object is handed out. The 2 x 2 picture gives GetFormat and GetFrame
    // something to show before any image was seen.
    NKRESULT Init()
    {
        m_lock = CreateMutexW(nullptr, FALSE, nullptr);
        if (!m_lock)
            return NK_E_OUTOFMEMORY;
        return Allocate(2, 2) ? NK_S_OK : NK_E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INkVideoStream)) {
            AddRef();
            *out = static_cast<INkVideoStream*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is returned from the local n, because m_refs is gone after the delete.
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    // Length, rate and start are not offered: a caller must do without them.
    HRESULT STDMETHODCALLTYPE GetFormatObject(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamKind(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStart(int64_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override
    {
        if (!m_lock)
            return E_FAIL;
        WaitForSingleObject(m_lock, INFINITE);
        // The header of the image a frame request would give now.
        const BITMAPINFOHEADER* image = OpenImage();
        const BITMAPINFOHEADER* h = image && !m_copyMode ? image : m_held;
        BITMAPINFOHEADER shown = *h;
        // In copy mode the format is that of the held picture with the clipboard's size. The
        // height is made positive, since the held picture is bottom-up: -480 is shown as 480.
        if (image && m_copyMode) {
            shown.biWidth = image->biWidth;
            shown.biHeight = image->biHeight < 0 ? -image->biHeight : image->biHeight;
        }
        const uint32_t bytes = image && !m_copyMode ? HeaderBytes(h) : h->biSize;
        // Writes no more than the 40 bytes of shown, which has no masks or colour table behind it,
        // though *size gives the length with them.
        if (header)
            memcpy(header, &shown, capacity < bytes ? capacity : (bytes < sizeof(shown) ? bytes : sizeof(shown)));
        if (size)
            *size = bytes;
        if (videoFormat) {
            const uint32_t n = capacity2 < sizeof(m_format) ? capacity2 : sizeof(m_format);
            memcpy(videoFormat, &m_format, n);
            // The size field tells how many bytes were really filled in when the caller's record
            // is shorter.
            if (n >= 4)
                static_cast<tVIDEOFORMATDESC*>(videoFormat)->cbSize = static_cast<int32_t>(n);
        }
        if (size2)
            *size2 = sizeof(m_format);
        // Comes after the last use of h, which may point into the locked clipboard memory, and
        // before the mutex is given up.
        CloseImage();
        ReleaseMutex(m_lock);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags, void*) override
    {
        if (!m_lock)
            return E_FAIL;
        // Declined before the mutex is taken, so no ReleaseFrame is due.
        if (flags & 6)
            return S_FALSE;
        WaitForSingleObject(m_lock, INFINITE);   // held until the frame is released
        const BITMAPINFOHEADER* image = OpenImage();
        if (m_copyMode && image) {
            const int32_t w = image->biWidth, h = image->biHeight < 0 ? -image->biHeight : image->biHeight;
            // A new buffer only when the size changes. With no image on the clipboard this whole
            // block is skipped and the last picture stays.
            if ((m_held->biWidth != w || m_held->biHeight != h) && !Allocate(w, h)) {
                // The caller gets no frame to release here, so both the clipboard and the mutex
                // are given back now.
                CloseImage();
                ReleaseMutex(m_lock);
                return E_OUTOFMEMORY;
            }
            tPIXVIEW src, dst;
            if (PixView_FromDib(&src, image, nullptr, 0) && PixView_FromDib(&dst, m_held, nullptr, 0))
                Pixels_Copy(&dst, nullptr, &src, nullptr);
        }
        // The copy is complete, so other programs may use the clipboard again while the frame is
        // out; otherwise it stays open until ReleaseFrame.
        if (m_copyMode)
            CloseImage();
        // Read after any Allocate, which moves the buffer. The held header has neither masks nor
        // table, so the pixels follow it directly.
        if (pixels)
            *pixels = reinterpret_cast<uint8_t*>(m_held) + m_held->biSize;
        if (format)
            *format = m_held;
        if (videoFormat)
            *videoFormat = &m_format;
        // Each index gives the same picture and is simply handed back.
        if (outIndex)
            *outIndex = index;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ReleaseFrame(void* pixels) override
    {
        // Does nothing when GetFrame has already closed the clipboard.
        CloseImage();
        // The pointer is not looked at: any non-null value says that a frame, and with it the
        // mutex, is held.
        if (pixels && m_lock)
            ReleaseMutex(m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPreviewScale(double) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetPreviewScale(double* scale) override
    {
        if (scale)
            *scale = 1.0;
        return S_OK;
    }

private:
    // The held picture anew: 32-bit, bottom-up, cleared. It lives outside the program's counted
    // records: the source lasts as long as the engine.
    bool Allocate(int32_t w, int32_t h)
    {
        // For 640 x 480 this is 40 + 1,228,800 = 1,228,840 bytes.
        const size_t bytes = sizeof(BITMAPINFOHEADER) + static_cast<size_t>(w) * h * 4;
        try {
            m_heldBytes.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            m_heldBytes.clear();
            m_held = nullptr;
            return false;
        }
        m_held = reinterpret_cast<BITMAPINFOHEADER*>(m_heldBytes.data());
        *m_held = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
        return true;
    }

    // The clipboard's DIB when it holds one of the layouts read here; the clipboard stays open
    // and the data locked until CloseImage.
    const BITMAPINFOHEADER* OpenImage()
    {
        // Fails while another program has the clipboard open; callers treat that like a clipboard
        // without an image.
        if (!OpenClipboard(nullptr))
            return nullptr;
        // Set at once, so that CloseImage closes the clipboard on the failing paths below too.
        m_open = true;
        HANDLE data = GetClipboardData(CF_DIB);
        const auto* h = data ? static_cast<const BITMAPINFOHEADER*>(GlobalLock(data)) : nullptr;
        if (h) {
            const SIZE_T bytes = GlobalSize(data);
            const DWORD c = h->biCompression;
            const bool accepted = c == BI_RGB || c == BI_BITFIELDS || c == kCodeNKDB || c == kCodeNKGS;
            // A header that claims more than the clipboard holds is no image.
            const uint64_t need = static_cast<uint64_t>(HeaderBytes(h)) +
                                  static_cast<uint64_t>((static_cast<uint32_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4) *
                                      static_cast<uint64_t>(h->biHeight < 0 ? -h->biHeight : h->biHeight);
            // The block may be larger than needed, as GlobalSize can report more than was asked
            // for.
            if (!accepted || bytes < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) ||
                h->biWidth <= 0 || h->biHeight == 0 || h->biWidth > 16384 || need > bytes) {
                // Unlocked here because m_memory is not set yet, and CloseImage unlocks only what
                // is recorded there.
                GlobalUnlock(data);
                h = nullptr;
            } else {
                m_memory = data;
            }
        }
        // Without an image nothing stays open, so only a non-null result obliges the caller to
        // call CloseImage.
        if (!h)
            CloseImage();
        return h;
    }
    // Unlocks before closing, because the memory belongs to the clipboard. Both marks are reset,
    // so a second call has no effect.
    void CloseImage()
    {
        if (m_memory) {
            GlobalUnlock(m_memory);
            m_memory = nullptr;
        }
        if (m_open) {
            CloseClipboard();
            m_open = false;
        }
    }

    LONG m_refs = 1;
    HANDLE m_lock = nullptr;
    std::vector<uint8_t> m_heldBytes;
    // Points into m_heldBytes and has to be set anew whenever that buffer is.
    BITMAPINFOHEADER* m_held = nullptr;
    tVIDEOFORMATDESC m_format;
    bool m_open = false;
    HANDLE m_memory = nullptr;
    int m_copyMode;
};

} // namespace

NKRESULT ClipboardSource_Create(INkVideoStream** out, int copyMode)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    auto* s = new (std::nothrow) CClipboardImageSource(copyMode);
    if (!s)
        return NK_E_OUTOFMEMORY;
    const NKRESULT hr = s->Init();
    if (NK_FAILED(hr)) {
        // Drops the only reference, which deletes the object; the destructor copes with a mutex
        // that was never made.
        s->Release();
        return hr;
    }
    *out = s;
    return NK_S_OK;
}
