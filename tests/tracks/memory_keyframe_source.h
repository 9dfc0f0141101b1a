// A keyframe source over plain vectors, for the strip's tests and benchmark: rows of keyframes
// with a value each, counts of every edit bracket, and a raw form of 32 bytes.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "nklist.h"
#include "tracks/keyframes/keyframe_source.h"

// Implements the keyframe source interface over vectors by filling a table of function pointers,
// each of which finds its CMemorySource through the source's owner field. A test fills rows
// directly, hands out the result of Source, and afterwards reads the rows and counters back. Row
// arguments below zero stand for the source's current row. Edit brackets are only counted: nothing
// is saved or rolled back. Since owner is a plain pointer, the CMemorySource has to outlive its
// sources and stay at the same address.
struct tMEMKEY {
    int64_t  time;
    int64_t  anchor;
    int32_t  type;
    uint32_t flags;
    double   value;
};

// The key takes 32 bytes, and tag and pad bring the record to 40. Naming the pad means the bytes
// that alignment would add are set too, so the stream holds no undefined ones.
struct tMEMRAW {
    tMEMKEY key;
    int32_t tag;   // 0x4B4D454D: what a read checks
    int32_t pad;
};

struct CMemorySource {
    std::vector<std::vector<tMEMKEY>> rows;
    std::vector<std::wstring> names;
    // These may be shorter than rows, or empty: a missing entry reads as button kind 0, state 0
    // and enabled.
    std::vector<int> buttons, states, enabled;
    int64_t length = 100000000;   // ten seconds
    int64_t origin = 0;
    // begins minus commits and drops equals open, so open is back at 0 when the edit brackets
    // balance.
    int begins = 0, images = 0, commits = 0, drops = 0, notices = 0, seeks = 0, open = 0;
    int64_t lastSeek = -1;
    std::wstring format = L"Memory Keyframes";

    static CMemorySource* Of(tKEYFRAMESOURCE* s) { return static_cast<CMemorySource*>(s->owner); }
    // Zero and up pass through unchecked, even past the end. A negative row uses the current
    // index, clamped: index 5 with three rows gives 2. With no rows the result is -1, which Keys
    // turns into null.
    static int Row(tKEYFRAMESOURCE* s, int32_t row)
    {
        CMemorySource* m = Of(s);
        if (row >= 0)
            return row;
        int r = s->index < 0 ? 0 : s->index;
        return r >= (int)m->rows.size() ? (int)m->rows.size() - 1 : r;
    }
    // Returns null for a row that doesn't exist. The pointer holds only until rows itself is
    // resized.
    static std::vector<tMEMKEY>* Keys(tKEYFRAMESOURCE* s, int32_t row)
    {
        const int r = Row(s, row);
        return r >= 0 && r < (int)Of(s)->rows.size() ? &Of(s)->rows[r] : nullptr;
    }

    // Returns the source by value, so several with different current rows can share this one
    // store. Operations not assigned below stay null from the zero initialisation. The lambdas
    // capture nothing, as conversion to plain function pointers requires.
    tKEYFRAMESOURCE Source(int kind = 2, int index = 0)
    {
        tKEYFRAMESOURCE s = {};
        s.kind = kind;
        s.owner = this;
        s.index = index;
        tKEYFRAMESOURCEOPS& o = s.ops;
        o.GetClipboardFormatName = [](tKEYFRAMESOURCE* s, int32_t, wchar_t* b, int32_t c) {
            wcsncpy(b, Of(s)->format.c_str(), c);
            // wcsncpy adds no terminator when the text fills the buffer, so the last character is
            // set by hand; c must be at least 1.
            b[c - 1] = 0;
        };
        o.GetRowName = [](tKEYFRAMESOURCE* s, int32_t row, wchar_t* b, int32_t c) {
            const int r = Row(s, row);
            // A row without a name leaves the caller's buffer as it was.
            if (r < (int)Of(s)->names.size()) {
                wcsncpy(b, Of(s)->names[r].c_str(), c);
                b[c - 1] = 0;
            }
        };
        o.GetRowButtonKind = [](tKEYFRAMESOURCE* s, int32_t row) {
            const int r = Row(s, row);
            return r < (int)Of(s)->buttons.size() ? Of(s)->buttons[r] : 0;
        };
        o.GetRowButtonState = [](tKEYFRAMESOURCE* s, int32_t row) {
            const int r = Row(s, row);
            return r < (int)Of(s)->states.size() ? Of(s)->states[r] : 0;
        };
        o.SetRowButtonState = [](tKEYFRAMESOURCE* s, int32_t row, int32_t state) {
            const int r = Row(s, row);
            // Grows on demand and fills gaps with 0: setting row 3 on an empty vector makes four
            // entries.
            if (r >= (int)Of(s)->states.size())
                Of(s)->states.resize(r + 1);
            Of(s)->states[r] = state;
        };
        o.GetLength = [](tKEYFRAMESOURCE* s, int64_t* origin) {
            if (origin)
                *origin = Of(s)->origin;
            return Of(s)->length;
        };
        o.GetRowCount = [](tKEYFRAMESOURCE* s) { return (int32_t)Of(s)->rows.size(); };
        o.GetCurrentRow = [](tKEYFRAMESOURCE* s) { return s->index; };
        o.SetCurrentRow = [](tKEYFRAMESOURCE* s, int32_t row) { s->index = row; };
        o.SortKeyframes = [](tKEYFRAMESOURCE* s, int32_t row, int selectedFirst) {
            auto* k = Keys(s, row);
            if (!k)
                return 0;
            // The order among equal times decides which key keeps its time in the pass below. With
            // selectedFirst a selected key wins the tie, and the stable sort otherwise keeps the
            // earlier order.
            std::stable_sort(k->begin(), k->end(), [selectedFirst](const tMEMKEY& a, const tMEMKEY& b) {
                if (a.time != b.time)
                    return a.time < b.time;
                return selectedFirst && (a.flags & 1) && !(b.flags & 1);
            });
            int64_t previous = INT64_MIN;
            for (auto& key : *k) {
                // Makes the times strictly increasing by pushing later keys on: 5, 5, 6 becomes 5,
                // 6, 7.
                if (key.time <= previous)
                    key.time = previous + 1;
                previous = key.time;
            }
            return (int32_t)k->size();
        };
        o.IsRowEnabled = [](tKEYFRAMESOURCE* s, int32_t row) {
            const int r = Row(s, row);
            return r < (int)Of(s)->enabled.size() ? Of(s)->enabled[r] : 1;
        };
        o.GetKeyframeCount = [](tKEYFRAMESOURCE* s, int32_t row) {
            auto* k = Keys(s, row);
            return k ? (int32_t)k->size() : 0;
        };
        o.GetRawKeyframeSize = [](tKEYFRAMESOURCE*, int32_t) { return (int32_t)sizeof(tMEMRAW); };
        o.InsertKeyframe = [](tKEYFRAMESOURCE* s, int32_t row, int64_t time) {
            auto* k = Keys(s, row);
            if (!k)
                return -1;
            // Needs a sorted row. The new key goes behind those with the same time, so a duplicate
            // time is possible until the row is sorted.
            auto at = std::upper_bound(k->begin(), k->end(), time, [](int64_t t, const tMEMKEY& key) { return t < key.time; });
            const int32_t index = (int32_t)(at - k->begin());
            k->insert(at, tMEMKEY{time, time, 0, 0, 0.0});
            return index;
        };
        o.SeekTo = [](tKEYFRAMESOURCE* s, int64_t time, int) {
            Of(s)->seeks++;
            Of(s)->lastSeek = time;
            return 0;
        };
        o.DeleteKeyframe = [](tKEYFRAMESOURCE* s, int32_t row, int32_t i) {
            auto* k = Keys(s, row);
            if (k && i >= 0 && i < (int)k->size())
                k->erase(k->begin() + i);
        };
        o.GetKeyframe = [](tKEYFRAMESOURCE* s, tKEYFRAMEREC* out, int32_t row, int32_t i) -> NKRESULT {
            auto* k = Keys(s, row);
            if (!k || i < 0 || i >= (int)k->size())
                return NK_E_INVALIDARG;
            const tMEMKEY& key = (*k)[i];
            *out = {key.time, key.anchor, key.type, key.flags};
            return NK_S_OK;
        };
        // Writes the fields in place and doesn't move the key, so after a time change
        // SortKeyframes has to restore the order. The key's value isn't part of the record and
        // stays.
        o.SetKeyframe = [](tKEYFRAMESOURCE* s, const tKEYFRAMEREC* in, int32_t row, int32_t i) -> NKRESULT {
            auto* k = Keys(s, row);
            if (!k || i < 0 || i >= (int)k->size())
                return NK_E_INVALIDARG;
            tMEMKEY& key = (*k)[i];
            key.time = in->time;
            key.anchor = in->anchorTime;
            key.type = in->type;
            key.flags = in->flags;
            return NK_S_OK;
        };
        // Unlike GetKeyframe this carries the value too, plus the tag by which a later read knows
        // the record.
        o.CopyRawKeyframe = [](tKEYFRAMESOURCE* s, void* out, int32_t size, int32_t row, int32_t i) -> NKRESULT {
            auto* k = Keys(s, row);
            if (!k || i < 0 || i >= (int)k->size() || size < (int)sizeof(tMEMRAW))
                return NK_E_INVALIDARG;
            tMEMRAW raw = {(*k)[i], 0x4B4D454D, 0};
            memcpy(out, &raw, sizeof raw);
            return NK_S_OK;
        };
        // The raw form owns no memory of its own, so there is nothing to release.
        o.FreeRawKeyframe = [](tKEYFRAMESOURCE*, void*) -> NKRESULT { return NK_S_OK; };
        o.WriteRawKeyframes = [](tKEYFRAMESOURCE*, IStream* st, const tNKLIST* raws, int32_t) -> NKRESULT {
            // The stream holds a 4 byte count and then the records back to back; the loop ends at
            // the first failed write and returns that error.
            uint32_t n = raws->nCount;
            HRESULT hr = st->Write(&n, 4, nullptr);
            for (int32_t i = 0; SUCCEEDED(hr) && i < raws->nCount; ++i)
                hr = st->Write(NkList_GetItemAddress(raws, i), sizeof(tMEMRAW), nullptr);
            return hr;
        };
        o.ReadRawKeyframes = [](tKEYFRAMESOURCE*, tNKLIST* raws, int32_t, IStream* st) -> NKRESULT {
            uint32_t n = 0;
            ULONG got = 0;
            // A stream may succeed with fewer bytes than asked for, hence the check of got. The
            // limit keeps a garbled count from driving a huge loop.
            if (FAILED(st->Read(&n, 4, &got)) || got != 4 || n > 100000)
                return NK_E_INVALIDARG;
            for (uint32_t i = 0; i < n; ++i) {
                tMEMRAW raw;
                if (FAILED(st->Read(&raw, sizeof raw, &got)) || got != sizeof raw || raw.tag != 0x4B4D454D)
                    return NK_E_INVALIDARG;
                // Records are appended as they are read, so when a later one is refused the
                // earlier ones are already in the list.
                NkList_InsertList(raws, -1, &raw, 1);
            }
            return NK_S_OK;
        };
        o.PasteRawKeyframe = [](tKEYFRAMESOURCE* s, int32_t row, int64_t time, uint32_t options, const void* p) -> int64_t {
            tMEMRAW raw;
            memcpy(&raw, p, sizeof raw);
            auto* k = Keys(s, row);
            // A relative paste adds the key's own time: pasting at 1000 a key copied from 50 lands
            // on 1050. Otherwise the given time is used as it stands.
            int64_t t = time + ((options & KFPASTE_RELATIVE) ? raw.key.time : 0);
            auto find = [k](int64_t t) {
                for (size_t i = 0; i < k->size(); ++i)
                    if ((*k)[i].time == t)
                        return (int)i;
                return -1;
            };
            tMEMKEY key = raw.key;
            key.flags = (options & KFPASTE_SELECT) ? (key.flags | 1) : (key.flags & ~1u);
            const int at = find(t);
            if ((options & KFPASTE_REPLACE) && at >= 0) {
                key.time = t;
                (*k)[at] = key;
                // Both exits return the time stored in the raw key, not the place where it landed.
                return raw.key.time;
            }
            // Without a replacement the key moves to the next free time: with 10 and 11 taken, a
            // paste at 10 lands on 12. Times thus stay unique and the row needs no sorting
            // afterwards.
            while (find(t) >= 0)
                ++t;
            key.time = t;
            auto pos = std::upper_bound(k->begin(), k->end(), t, [](int64_t v, const tMEMKEY& x) { return v < x.time; });
            k->insert(pos, key);
            return raw.key.time;
        };
        o.BeginEdit = [](tKEYFRAMESOURCE* s, int32_t) -> NKRESULT {
            Of(s)->begins++;
            Of(s)->open++;
            return NK_S_OK;
        };
        o.SaveBeforeImage = [](tKEYFRAMESOURCE* s) -> NKRESULT {
            Of(s)->images++;
            return NK_S_OK;
        };
        o.EndEdit = [](tKEYFRAMESOURCE* s, int changed) -> NKRESULT {
            (changed ? Of(s)->commits : Of(s)->drops)++;
            Of(s)->open--;
            return NK_S_OK;
        };
        o.NotifyChanged = [](tKEYFRAMESOURCE* s) { Of(s)->notices++; };
        return s;
    }

    // The row must exist: unlike the operations above, this neither checks it nor accepts a
    // negative one for the current row.
    std::vector<int64_t> Times(int row) const
    {
        std::vector<int64_t> t;
        for (const auto& k : rows[row])
            t.push_back(k.time);
        return t;
    }
    // Returns the indexes of the keys whose lowest flag bit is set, in ascending order.
    std::vector<int> Selected(int row) const
    {
        std::vector<int> s;
        for (size_t i = 0; i < rows[row].size(); ++i)
            if (rows[row][i].flags & 1)
                s.push_back((int)i);
        return s;
    }
};
