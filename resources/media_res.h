// String ids of the media model and the project files.
#pragma once

#define IDS_MEDIA_SUBCLIP_NAME        1595
#define IDS_MEDIA_SUBCLIP_REVERSED    1596
#define IDS_MEDIA_NOT_COPIED          16958   // "%s could not be copied"
#define IDS_PROXY_BUILDING            16362   // "Building audio proxy for %s"
#define IDS_PROXY_TRUNCATED           16957
#define IDS_PROXY_BEING_BUILT         17280
#define IDS_PEAKS_BUILD_FAILED        17144   // "Error 0x%X building peaks for %s"
#define IDS_PEAKS_BUILDING            17145   // "Building peaks for %s"
#define IDS_MEDIA_OPEN_ERROR          16924
#define IDS_MEDIA_NOT_FOUND           16926
#define IDS_MEDIA_FORMAT_CONFLICT     16937
#define IDS_MEDIA_STREAM_NOVIDEOCODEC 17369
#define IDS_MEDIA_STREAM_NOAUDIOCODEC 17381
#define IDS_MEDIA_STREAM_ERROR        17382
#define IDS_MEDIA_STREAM_UNKNOWN      17384
#define IDS_MEDIA_READINPART          17385
#define IDS_MEDIA_NOTE_NONE           1977
#define IDS_MEDIA_NOTE_ERROR          18092
#define IDS_MEDIA_LOOP_NOROOT         18088
#define IDS_MEDIA_LOOP_BEATMAPPED     18089
#define IDS_MEDIA_LOOP_LOOP           18090
#define IDS_MEDIA_LOOP_ONESHOT        18091
#define IDS_MEDIA_LOOP_OPENING        16155

#define IDS_PERSIST_OLDBUSLIST        1551
#define IDS_PERSIST_FILTER            1552
#define IDS_PERSIST_OBSOLETE          1554
#define IDS_PERSIST_MISSINGPOOLITEM   1561
#define IDS_PERSIST_TRACKMASKFILTER   1553
#define IDS_PERSIST_TRACKFILTER       1560
#define IDS_PERSIST_TRANSITION        1562
#define IDS_PERSIST_EVENTFILTER       1563
#define IDS_PERSIST_MEDIAFILTER       1564
#define IDS_PERSIST_MEDIAGENERATOR    1597
#define IDS_PERSIST_FEATURESDROPPED   1565
#define IDS_PERSIST_UNKEPT            1566
#define IDS_PERSIST_UNKEPT_FIRST      19970  // one name per PRJUNKEPT_* bit, lowest first
#define IDS_PERSIST_STREAMMISMATCH    16953
#define IDS_PERSIST_AUDIOFXMISSING    17061
#define IDS_PERSIST_AUDIOPRESET       17101
