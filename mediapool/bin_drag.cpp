/*
 * Carries a block of bytes through OLE drag and drop, as source and as target. BinDrag_Run copies
 * the block into global memory, wraps it in a data object and stays inside DoDragDrop until the
 * drag is dropped or cancelled. On the other side, the target registered for a window checks for
 * the format of BinDrag_Format and leaves the meaning of a point and the drop itself to the
 * caller's hooks. g_Targets holds the target of each registered window, so that BinDrag_Revoke can
 * undo BinDrag_Register. The calling thread needs OleInitialize first, as RegisterDragDrop and
 * DoDragDrop depend on it.
 */
#include "mediapool/bin_drag.h"
#include "framework/nkwnd.h"

#include <ole2.h>
#include <string.h>

#include <map>
#include <utility>

namespace {

// The reference count and interface lookup every object here shares.
template <class I>
class CUnknown : public I {
public:
    // Keeps a reference to the id, not a copy, so the argument must outlive the object; the IID
    // constants passed here do.
    explicit CUnknown(const IID& iid) : iid_(iid) {}
    virtual ~CUnknown() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == iid_) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because no member may be read once the object has
        // deleted itself.
        const LONG left = InterlockedDecrement(&refs_);
        if (!left)
            delete this;
        return left;
    }

private:
    const IID& iid_;
    // The creator owns this first reference and has to give it up with Release.
    LONG refs_ = 1;
};

FORMATETC Format()
{
    return {static_cast<CLIPFORMAT>(BinDrag_Format()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// A list of one format: at_ is 0 before it and 1 once it has been handed out.
class CFormats final : public CUnknown<IEnumFORMATETC> {
public:
    explicit CFormats(ULONG at = 0) : CUnknown(IID_IEnumFORMATETC), at_(at) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override
    {
        // COM allows a null fetched only when exactly one element is asked for.
        if (!fetched && count != 1)
            return E_INVALIDARG;
        ULONG n = 0;
        if (count > 0 && at_ == 0) {
            out[0] = Format();
            ++at_;
            n = 1;
        }
        if (fetched)
            *fetched = n;
        return n ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        if (at_ + count >= 1)
            return S_FALSE;
        at_ += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override
    {
        *out = new CFormats(at_);
        return S_OK;
    }

private:
    ULONG at_;
};

// Owns the block; a receiver that releases the medium leaves it alone (the object is the release).
class CBinData final : public CUnknown<IDataObject> {
public:
    explicit CBinData(HGLOBAL block) : CUnknown(IID_IDataObject), block_(block) {}
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* medium) override
    {
        if (!f || !medium || f->cfFormat != BinDrag_Format() || f->dwAspect != DVASPECT_CONTENT || f->tymed != TYMED_HGLOBAL)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block_;
        // With pUnkForRelease set, ReleaseStgMedium calls Release on this object instead of
        // freeing the handle. The AddRef below pays for that call; without it the object would die
        // while the drag still uses it.
        medium->pUnkForRelease = this;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override
    {
        return f && f->cfFormat == BinDrag_Format() && f->dwAspect == DVASPECT_CONTENT && (f->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (direction == DATADIR_SET)
            return E_NOTIMPL;
        if (direction != DATADIR_GET || !out)
            return E_INVALIDARG;
        *out = new CFormats;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    // Runs from the last Release, so the block lives as long as any receiver still holds the
    // object or a medium from it.
    ~CBinData() override
    {
        if (block_)
            GlobalFree(block_);
    }
    HGLOBAL block_;
};

class CBinSource final : public CUnknown<IDropSource> {
public:
    CBinSource() : CUnknown(IID_IDropSource) {}
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // Escape is tested first, so it cancels even when the button is released at the same
        // moment.
        if (escape)
            return DRAGDROP_S_CANCEL;
        return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

class CBinTarget final : public CUnknown<IDropTarget> {
public:
    CBinTarget(HWND window, const tBINDROPHOOKS& hooks) : CUnknown(IID_IDropTarget), window_(window), hooks_(hooks) {}
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        // The format is asked for once and remembered, because DragOver gets no data object to
        // ask.
        FORMATETC f = Format();
        offered_ = data && data->QueryGetData(&f) == S_OK;
        return DragOver(keys, pt, effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override
    {
        *effect = offered_ ? hooks_.hitTest(hooks_.context, Client(pt), (keys & MK_CONTROL) != 0) : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        offered_ = false;
        hooks_.leave(hooks_.context);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        // The hit test runs again with the keys of the drop itself. The reported effect starts as
        // none, so a refused point, a failed GetData or a failed lock all report that nothing was
        // done.
        const POINT at = Client(pt);
        const DWORD wanted = offered_ ? hooks_.hitTest(hooks_.context, at, (keys & MK_CONTROL) != 0) : DROPEFFECT_NONE;
        *effect = DROPEFFECT_NONE;
        FORMATETC f = Format();
        STGMEDIUM medium = {};
        if (wanted != DROPEFFECT_NONE && data && SUCCEEDED(data->GetData(&f, &medium))) {
            const void* block = GlobalLock(medium.hGlobal);
            // GlobalSize may exceed the size that was allocated, so the drop hook must not take
            // size as the exact length of the data.
            const size_t size = block ? GlobalSize(medium.hGlobal) : 0;
            if (block)
                *effect = hooks_.drop(hooks_.context, at, wanted, block, size);
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        offered_ = false;
        // OLE sends no DragLeave after a drop, so the leave hook has to be called here too.
        hooks_.leave(hooks_.context);
        return S_OK;
    }

private:
    POINT Client(POINTL pt) const
    {
        POINT p = {pt.x, pt.y};
        ScreenToClient(window_, &p);
        return p;
    }
    HWND window_;
    // The hooks are copied, but context is only a pointer and must stay valid until the target is
    // revoked.
    tBINDROPHOOKS hooks_;
    bool offered_ = false;
};

std::map<HWND, CBinTarget*> g_Targets;

} // namespace

UINT BinDrag_Format()
{
    // Windows gives the same number to every process that registers this name, which lets two
    // running instances exchange the block.
    static const UINT format = RegisterClipboardFormatW(L"Tovin Media Bins");
    return format;
}

DWORD BinDrag_Run(std::vector<uint8_t> block)
{
    if (block.empty())
        return DROPEFFECT_NONE;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block.size());
    void* bytes = memory ? GlobalLock(memory) : nullptr;
    if (!bytes) {
        if (memory)
            GlobalFree(memory);
        return DROPEFFECT_NONE;
    }
    memcpy(bytes, block.data(), block.size());
    GlobalUnlock(memory);
    // From here the data object owns the memory, and its destructor frees it.
    auto* data = new CBinData(memory);
    auto* source = new CBinSource;
    DWORD effect = DROPEFFECT_NONE;
    // A cancelled or failed drag reports no effect, whatever the target last wrote into the
    // variable.
    if (DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect) != DRAGDROP_S_DROP)
        effect = DROPEFFECT_NONE;
    source->Release();
    data->Release();
    return effect;
}

bool BinDrag_Register(HWND window, const tBINDROPHOOKS& hooks)
{
    auto* target = new CBinTarget(window, hooks);
    if (FAILED(RegisterDragDrop(window, target))) {
        // After a failed registration ours is the only reference, so this deletes the target.
        target->Release();
        return false;
    }
    CoLockObjectExternal(target, TRUE, FALSE);
    // A window that already has a target fails in RegisterDragDrop above, so an existing entry is
    // not overwritten.
    g_Targets[window] = target;
    return true;
}

void BinDrag_Revoke(HWND window)
{
    auto it = g_Targets.find(window);
    // Ending in place, the registration goes with the window at the process's end.
    if (it == g_Targets.end() || NkWnd_IsEndingInPlace())
        return;
    // Undoes the registration, then the external lock, then the creator's reference; the target
    // may be gone after the last of these.
    RevokeDragDrop(window);
    CoLockObjectExternal(it->second, FALSE, TRUE);
    it->second->Release();
    g_Targets.erase(it);
}
