/* The range metadata a file writer receives (INkFileWriter::SetMetadata): the markers and regions,
   command markers, keyframes and summary texts of the time range being written, each list as a
   read-only stream of records after a 12-byte header. Integers little-endian; times 64-bit in
   100-ns units from the range's start; texts UTF-16 with their terminator, sized in bytes. */
#pragma once
#include "nkbase.h"

#include <objidl.h>

/* The header of every stream: its size (12), the kind (100) and the record count. */
#define NKRANGEMETA_HEADERBYTES 12
#define NKRANGEMETA_STREAMKIND  100
/* Fixed parts of the records. Markers: size, position, length, region (0 or 1), name bytes, name.
   Command markers: size, position, length, type bytes, parameter bytes, type, parameter.
   Keyframes: size, position, frame rate (a double). Summary: size, identifier, text bytes, text. */
#define NKRANGEMETA_MARKERBYTES   28
#define NKRANGEMETA_COMMANDBYTES  28
#define NKRANGEMETA_KEYFRAMEBYTES 20
#define NKRANGEMETA_SUMMARYBYTES  12

#ifdef __cplusplus
/* {001420E1-938C-11D3-A483-00105A24AA37} */
inline const IID IID_INkRangeMetadata = {0x001420E1, 0x938C, 0x11D3, {0xA4, 0x83, 0x00, 0x10, 0x5A, 0x24, 0xAA, 0x37}};

struct INkRangeMetadata : public IUnknown {
    /* 3-5: the stream of each list, one reference; 0x8004E00A when there is none. */
    virtual HRESULT STDMETHODCALLTYPE GetMarkerStream(IStream** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCommandMarkerStream(IStream** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetKeyframeStream(IStream** out) = 0;
    /* 6: the first summary text of an identifier ("INAM" ... as its four bytes in order), at most
       size characters with the terminator; emptied first. 0x8004E00A when there is none. */
    virtual HRESULT STDMETHODCALLTYPE GetSummaryText(uint32_t id, wchar_t* buffer, int32_t size) = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE GetSummaryStream(IStream** out) = 0;
};
#endif
