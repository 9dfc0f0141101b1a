// The link between an audio track and the track header's surround lanes; every audio track owns one.
#pragma once

struct tTRACK;

class CTrackUiLink {
public:
    explicit CTrackUiLink(tTRACK* track) : m_pTrack(track) {}
    virtual ~CTrackUiLink() = default;
    tTRACK* GetTrack() const { return m_pTrack; }

private:
    tTRACK* m_pTrack;   // not a counted reference
};
