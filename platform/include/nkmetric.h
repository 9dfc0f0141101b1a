/* The preference store: values ("metrics") addressed by number.
   A store is HKEY_CURRENT_USER\Software\<root>\<major>.<minor>[\<sub-path>], the version's two high
   bytes giving major and minor (0x5000086 is "5.0"). A sub-store is a sub-key; names may hold
   backslashes ("MIDI\Outputs"). One number can hold a value of each kind at once: a number (registry
   type 4, named "<n>"), a text (type 1, "<n>.txt") and a byte block (type 3, "<n>.bin").
   Reading never trusts the store: a value of the wrong registry type or size, a number out of the
   asked range, a text without room in the buffer, all read as absent (the default). */
#pragma once
#include "nkbase.h"

typedef struct tNKMETRICSTORE* HNKMETRIC;

/* Kinds of value, as the registry types. 0 means any kind where a call accepts it. */
#define NKMETRIC_ANY     0
#define NKMETRIC_TEXT    1   /* REG_SZ */
#define NKMETRIC_BINARY  3   /* REG_BINARY */
#define NKMETRIC_NUMBER  4   /* REG_DWORD */

/* NkGetMetricStringEx flags. */
#define NKMETRIC_ABSENTOK 0x1   /* an absent text reads as the default (or empty) and succeeds */

#define NK_E_METRICBUFFER ((int32_t)0x8004E03C)  /* the buffer is too small for the value */

/* Opens (creating when missing) the store of root and version, and a sub-path of it when given. */
NKAPI int32_t NKCALL NkMetric_Open(HNKMETRIC* store, const wchar_t* root, uint32_t version, const wchar_t* subPath);
/* Opens (creating when missing) a sub-store of a store. */
NKAPI int32_t NKCALL NkMetric_OpenSubKey(HNKMETRIC* store, HNKMETRIC parent, const wchar_t* name);
NKAPI int32_t NKCALL NkMetric_Close(HNKMETRIC store);
/* A read-only copy of every value a store holds now, read in one pass: reading many values, most of
   them absent, costs one registry visit per value present instead of one per value asked. Reads
   answer as the store did when copied; writes and sub-stores are refused. Closed by NkMetric_Close. */
NKAPI int32_t NKCALL NkMetric_OpenSnapshot(HNKMETRIC* snapshot, HNKMETRIC store);
/* Keeps, from the next snapshot on, a copy of what the store holds, with the key's last write time:
   a snapshot while nobody else has written the store since costs one registry visit, and a write or
   a delete of what the store holds already (or lacks) is not made again. Every other writer of the
   key, in this process or another, empties the copy until the next snapshot reads the key anew. */
NKAPI int32_t NKCALL NkMetric_KeepMirror(HNKMETRIC store);
/* 0 when the store (or snapshot) holds exactly these bytes as a value of the kind (not NKMETRIC_ANY),
   1 when it does not. */
NKAPI int32_t NKCALL NkMetric_Holds(HNKMETRIC store, int32_t n, int32_t kind, const void* data, int32_t bytes);
/* The numbers under which the store holds a value of the kind (NKMETRIC_ANY: of any kind), in
   rising order: up to capacity of them are copied; the count there is comes back (0 when none, or
   the store could not be read). */
NKAPI int32_t NKCALL NkMetric_ListNumbers(HNKMETRIC store, int32_t kind, int32_t* numbers, int32_t capacity);
/* Deletes a sub-store with everything under it. */
NKAPI int32_t NKCALL NkMetric_DeleteSubKey(HNKMETRIC parent, const wchar_t* name);
/* Deletes the whole store of a root and version (subPath null), or one sub-path of it. */
NKAPI int32_t NKCALL NkMetric_DeleteStore(const wchar_t* root, uint32_t version, const wchar_t* subPath);

/* 0 when the metric holds a value of the kind (NKMETRIC_ANY: of any kind), else 0x8004E00A. */
NKAPI int32_t NKCALL NkDoesMetricExist(HNKMETRIC store, int32_t n, int32_t kind);

/* Numbers. NkGetMetric answers 0 when absent; NkGetMetricEx the default when absent or outside
   lowest..highest; NkGetMetricBool the default unless the stored number is 0 or 1. */
NKAPI int32_t NKCALL NkGetMetric(HNKMETRIC store, int32_t n);
NKAPI int32_t NKCALL NkGetMetricEx(HNKMETRIC store, int32_t n, int32_t lowest, int32_t highest, int32_t def);
NKAPI BOOL NKCALL NkGetMetricBool(HNKMETRIC store, int32_t n, BOOL def);
NKAPI int32_t NKCALL NkSetMetric(HNKMETRIC store, int32_t n, int32_t value);
/* Writes the number when it differs from the default and deletes it when equal, so the store holds
   only what the user changed. */
NKAPI int32_t NKCALL NkSetMetricEx(HNKMETRIC store, int32_t n, int32_t value, int32_t def);
NKAPI int32_t NKCALL NkSetMetricBool(HNKMETRIC store, int32_t n, BOOL value);

/* Byte blocks. NkGetMetricBinary returns the bytes read: 0 when absent or when the block is larger
   than the buffer. NkGetMetricBinaryEx reports the block's size in *size; with no buffer, or one too
   small, it answers 0x8004E03C and reads nothing; absent: 0x8004E00A and *size 0. */
NKAPI int32_t NKCALL NkGetMetricBinary(HNKMETRIC store, int32_t n, void* buffer, int32_t bytes);
NKAPI int32_t NKCALL NkGetMetricBinaryEx(HNKMETRIC store, int32_t n, void* buffer, int32_t bytes, int32_t* size);
NKAPI int32_t NKCALL NkSetMetricBinary(HNKMETRIC store, int32_t n, const void* data, int32_t bytes);

/* Texts. NkGetMetricStringEx copies the text (terminated) and returns its length; absent (or not
   fitting in capacity characters): copies def (or an empty text) and returns 0 with
   NKMETRIC_ABSENTOK, else 0x8004E00A. NkGetMetricString is the same with no default and the flag. */
NKAPI int32_t NKCALL NkGetMetricStringEx(HNKMETRIC store, int32_t n, wchar_t* buffer, int32_t capacity,
                                         const wchar_t* def, uint32_t flags);
NKAPI int32_t NKCALL NkGetMetricString(HNKMETRIC store, int32_t n, wchar_t* buffer, int32_t capacity);
NKAPI int32_t NKCALL NkSetMetricString(HNKMETRIC store, int32_t n, const wchar_t* text);

/* Deletes the value of one kind (NKMETRIC_ANY: every kind) under a number; deleting what is not
   there succeeds. */
NKAPI int32_t NKCALL NkDeleteMetric(HNKMETRIC store, int32_t n, int32_t kind);
