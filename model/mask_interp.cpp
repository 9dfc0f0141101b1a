// Morphing one mask shape toward another: paths by id, points by id, with missing points made on
// the fly on their own curve and surplus points slid onto the other path's curve.
#include "model/mask_shape.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A handle nearer than this to its anchor on both axes counts as lying on it, and so as having no
// direction of its own.
constexpr double kOnAnchor = 0.001;
constexpr double kPi = 3.14159265358979323846;

bool Near(const tMASKXY& a, const tMASKXY& b)
{
    return std::fabs(a.x - b.x) < kOnAnchor && std::fabs(a.y - b.y) < kOnAnchor;
}

tMASKXY Lerp(const tMASKXY& a, const tMASKXY& b, double f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

double Distance(const tMASKXY& a, const tMASKXY& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A point with both handles on its anchor counts as a corner whatever kind it stores.
// MaskPoint_Interpolate uses this to pick its corner branch; further down it tests the stored kind
// again.
int EffectiveKind(const tMASKPOINTREC& p)
{
    if (p.kind == MASKPOINT_CORNER || (Near(p.in, p.anchor) && Near(p.out, p.anchor)))
        return MASKPOINT_CORNER;
    return p.kind;
}

// The direction of anchor - handle.
double Direction(const tMASKXY& anchor, const tMASKXY& handle)
{
    // The vector runs from the handle to the anchor, so a handle is rebuilt as anchor minus length
    // times cos and sin. Changing the sign here means changing it there too.
    return std::atan2(anchor.y - handle.y, anchor.x - handle.x);
}

// The opposite direction, kept within -pi to pi for an atan2 result: pi/2 gives -pi/2, and 0 gives
// pi.
double Turned(double angle)
{
    return angle > 0 ? angle - kPi : angle + kPi;
}

// Brings a difference of two angles into -pi to pi, so that a handle turns the short way round.
// From 3.0 to -3.0 the difference -6.0 becomes about 0.283.
double Wrapped(double d)
{
    while (d > kPi)
        d -= 2 * kPi;
    while (d < -kPi)
        d += 2 * kPi;
    return d;
}

tMASKPOINTREC RecordOf(const CMaskPoint* p)
{
    return {p->anchor, {p->in.x, p->in.y}, {p->out.x, p->out.y}, p->kind};
}

tMASKPOINTREC Corner(const tMASKXY& at)
{
    return {at, at, at, MASKPOINT_CORNER};
}

struct tPOINTID {
    int32_t low, high;
    bool operator==(const tPOINTID& o) const { return low == o.low && high == o.high; }
};

tPOINTID IdOf(const CMaskPoint* p)
{
    return {p->links.idLow, p->links.idHigh};
}

// One point of the morphed path: what it starts from and what it goes toward.
struct tMORPHPOINT {
    tPOINTID      id;
    tMASKPOINTREC before;
    tMASKPOINTREC target;
    // True for a point that exists only in B and must still be inserted under B's id; the others
    // are already in the path.
    bool          isNew;
};

// The two vectors run in parallel: ids[i] belongs to recs[i]. Everything is held by value, so a
// side stays usable after insertions have moved the path's own points.
struct tSIDE {
    std::vector<tPOINTID>      ids;
    std::vector<tMASKPOINTREC> recs;
};

tSIDE Collect(CMaskPath* path)
{
    tSIDE s;
    int32_t n = path->points.count;
    // The count ends the walk as well as null does, so a Next that goes round to the first point
    // collects none twice.
    for (CMaskPoint* p = MaskPath_FirstPoint(path); p && n-- > 0; p = MaskPoint_Next(p)) {
        s.ids.push_back(IdOf(p));
        s.recs.push_back(RecordOf(p));
    }
    return s;
}

// Builds the morph of a path in value space; the path itself changes only when it is applied.
class CPathMorph {
public:
    CPathMorph(const tSIDE& a, const tSIDE& b, bool closed) : A(a), B(b), m_closed(closed) {}

    // Gives every point of A exactly once, with the points made for B among them. An open path
    // keeps A's order; a closed one with matches starts at the first match and goes round. The
    // results pile up in members, so an object can build only once, and m_pendingIn must be
    // applied to the sequence afterwards.
    std::vector<tMORPHPOINT> Build()
    {
        Match();
        if (m_pairs.empty()) {
            // Nothing matched: pair from the first points toward the ends.
            Tail(-1, -1);
            return m_out;
        }
        const size_t first = 0, last = m_pairs.size() - 1;
        if (!m_closed)
            Head(m_pairs[first].first, m_pairs[first].second);
        for (size_t i = 0; i < m_pairs.size(); ++i) {
            PushMatch(m_pairs[i].first, m_pairs[i].second);
            if (i < last) {
                Inner(m_pairs[i], m_pairs[i + 1], Range(m_pairs[i].first + 1, m_pairs[i + 1].first, A.ids.size()),
                      Range(m_pairs[i].second + 1, m_pairs[i + 1].second, B.ids.size()));
            }
        }
        // With a single match both bounds are that same point and the stretch is all the others: a
        // match at index 2 of 5 gives 3, 4, 0, 1.
        if (m_closed) {
            // Around the end back to the first match.
            Inner(m_pairs[last], m_pairs[first],
                  Range(m_pairs[last].first + 1, m_pairs[first].first + static_cast<int>(A.ids.size()), A.ids.size()),
                  Range(m_pairs[last].second + 1, m_pairs[first].second + static_cast<int>(B.ids.size()), B.ids.size()));
        } else {
            Tail(m_pairs[last].first, m_pairs[last].second);
        }
        return m_out;
    }

private:
    // References to the caller's sides, which must outlive this object.
    const tSIDE& A;
    const tSIDE& B;
    bool m_closed;
    std::vector<std::pair<int, int>> m_pairs;
    std::vector<tMORPHPOINT> m_out;

    // Indices from up to but not including to, wrapped at n: 4 to 7 with n = 5 gives 4, 0, 1.
    // Empty when from is not below to.
    static std::vector<int> Range(int from, int to, size_t n)
    {
        std::vector<int> r;
        for (int i = from; i < to; ++i)
            r.push_back(static_cast<int>(i % static_cast<int>(n)));
        return r;
    }

    // Pairs equal ids in one pass. The search in B resumes just past the last match, so indices
    // rise on both sides of m_pairs, which Build relies on when it takes the stretches between
    // neighbouring pairs.
    void Match()
    {
        int from = 0;
        for (size_t i = 0; i < A.ids.size(); ++i)
            for (size_t j = static_cast<size_t>(from); j < B.ids.size(); ++j)
                if (A.ids[i] == B.ids[j]) {
                    m_pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
                    from = static_cast<int>(j) + 1;
                    break;
                }
    }

    void PushMatch(int a, int b) { m_out.push_back({A.ids[a], A.recs[a], B.recs[b], false}); }

    // The points before the first match (open paths): paired outward from the match.
    void Head(int ma, int mb)
    {
        // With the match at A's index 2 and B's index 3, A1 goes with B2 and A0 with B1, and B0 is
        // left to be made new.
        const int H = ma, K = mb, n = std::min(H, K);
        std::vector<tMORPHPOINT> head;
        for (int i = 0; i < n; ++i)
            head.push_back({A.ids[ma - 1 - i], A.recs[ma - 1 - i], B.recs[mb - 1 - i], false});
        // Every point of A before the match is paired by now, so the extra points of B grow out of
        // A's first anchor, with no handles at the start.
        if (H < K) {
            const tMASKPOINTREC start = Corner(A.recs[0].anchor);
            for (int j = mb - 1 - n; j >= 0; --j)
                head.push_back({B.ids[j], start, B.recs[j], true});
        } else {
            // Here n equals K, so mb - n is 0: A's surplus points shrink onto B's first anchor.
            const tMASKPOINTREC toward = Corner(B.recs[mb - n].anchor);
            for (int i = ma - 1 - n; i >= 0; --i)
                head.push_back({A.ids[i], A.recs[i], toward, false});
        }
        // The entries were collected from the match outward; going in reverse restores path order.
        m_out.insert(m_out.end(), head.rbegin(), head.rend());
    }

    // The points after the last match (or all, from the first, when none matched).
    void Tail(int ma, int mb)
    {
        // The counts left after the match; with -1 for both they are the whole sides, as when
        // nothing matched.
        const int H = static_cast<int>(A.ids.size()) - 1 - ma, K = static_cast<int>(B.ids.size()) - 1 - mb;
        const int n = std::min(H, K);
        for (int i = 1; i <= n; ++i)
            m_out.push_back({A.ids[ma + i], A.recs[ma + i], B.recs[mb + i], false});
        if (H < K) {
            const tMASKPOINTREC start = Corner(A.recs.back().anchor);
            for (int j = mb + 1 + n; j < static_cast<int>(B.ids.size()); ++j)
                m_out.push_back({B.ids[j], start, B.recs[j], true});
        } else if (n > 0 || mb >= 0) {
            // Here n equals K, so mb + n is B's last point, and A's surplus at the end collapses
            // onto it.
            const tMASKPOINTREC toward = Corner(B.recs[mb + n].anchor);
            for (int i = ma + 1 + n; i < static_cast<int>(A.ids.size()); ++i)
                m_out.push_back({A.ids[i], A.recs[i], toward, false});
        } else {
            const tMASKPOINTREC toward = Corner(B.recs[0].anchor);
            for (int i = 0; i < static_cast<int>(A.ids.size()); ++i)
                m_out.push_back({A.ids[i], A.recs[i], toward, false});
        }
    }

    // The stretch between the match just pushed (m_out.back()) and the next match m1 (closed: the
    // first one, around the end).
    void Inner(std::pair<int, int> m0, std::pair<int, int> m1, const std::vector<int>& la, const std::vector<int>& jb)
    {
        // Equal counts pair one to one. Otherwise half of the shorter side pairs from each end and
        // an odd one goes to the nearer bound. With L = 5 and J = 3, the outer points pair, the
        // middle one of B takes one more of A, and A's last two are slid along B's curve.
        const int L = static_cast<int>(la.size()), J = static_cast<int>(jb.size());
        // Pairs: start side in order, end side from the end inward.
        std::vector<std::pair<int, int>> startPairs, endPairs;
        int aLo = 0, aHi = L - 1, bLo = 0, bHi = J - 1;
        if (L == J) {
            for (int i = 0; i < L; ++i)
                startPairs.emplace_back(la[i], jb[i]);
            aLo = L;
            bLo = J;
        } else {
            const int n = std::min(L, J) / 2;
            for (int i = 0; i < n; ++i) {
                startPairs.emplace_back(la[aLo++], jb[bLo++]);
                endPairs.emplace_back(la[aHi--], jb[bHi--]);
            }
            const int ra = aHi - aLo + 1, rb = bHi - bLo + 1;
            if (ra > 0 && rb > 0) {
                // At most one point of the shorter side is left here, and the longer side has
                // more. So ra above 1 means that B holds the lone point; otherwise A does.
                if (ra > 1) {
                    const tMASKXY c = B.recs[jb[bLo]].anchor;
                    const tMASKXY s = B.recs[bLo > 0 ? jb[bLo - 1] : m0.second].anchor;
                    const tMASKXY e = B.recs[bHi < J - 1 ? jb[bHi + 1] : m1.second].anchor;
                    // The lone point pairs toward whichever neighbour on its own path is nearer,
                    // and toward the start on a tie.
                    if (Distance(c, s) <= Distance(c, e))
                        startPairs.emplace_back(la[aLo++], jb[bLo++]);
                    else
                        endPairs.emplace_back(la[aHi--], jb[bHi--]);
                } else {
                    const tMASKXY c = A.recs[la[aLo]].anchor;
                    const tMASKXY s = A.recs[aLo > 0 ? la[aLo - 1] : m0.first].anchor;
                    const tMASKXY e = A.recs[aHi < L - 1 ? la[aHi + 1] : m1.first].anchor;
                    if (Distance(c, s) <= Distance(c, e))
                        startPairs.emplace_back(la[aLo++], jb[bLo++]);
                    else
                        endPairs.emplace_back(la[aHi--], jb[bHi--]);
                }
            }
        }
        for (const auto& p : startPairs)
            m_out.push_back({A.ids[p.first], A.recs[p.first], B.recs[p.second], false});
        // The last start pair, or the match itself when there is none. This needs the match to
        // have been pushed immediately before the call.
        const size_t boundStart = m_out.size() - 1;
        // Leftovers, between the innermost bounds.
        std::vector<tMORPHPOINT> middle;
        const int ra = aHi - aLo + 1, rb = bHi - bLo + 1;
        // The end bound's records: the innermost end pair, else the next match.
        tMASKPOINTREC endBefore = A.recs[endPairs.empty() ? m1.first : endPairs.back().first];
        tMASKPOINTREC endTarget = B.recs[endPairs.empty() ? m1.second : endPairs.back().second];
        // References into m_out, valid only while it does not grow. That is why the leftovers
        // gather in middle and are inserted after the last use of these two.
        tMASKPOINTREC& startBefore = m_out[boundStart].before;
        tMASKPOINTREC& startTarget = m_out[boundStart].target;
        if (ra > 0) {
            // A has more: slide A's leftovers onto B's segment by A's chord lengths.
            std::vector<double> chords;
            // The chords run from the start bound through each leftover to the end bound, one more
            // than there are leftovers.
            tMASKXY prev = startBefore.anchor;
            for (int i = aLo; i <= aHi; ++i) {
                chords.push_back(Distance(prev, A.recs[la[i]].anchor));
                prev = A.recs[la[i]].anchor;
            }
            chords.push_back(Distance(prev, endBefore.anchor));
            std::vector<tMASKPOINTREC> targets(static_cast<size_t>(ra));
            tMASKBEZIER curve = {{startTarget.anchor, startTarget.out, endTarget.in, endTarget.anchor}};
            SplitFromEnd(curve, chords, [&](int k, const tMASKXY q[5], bool lastSplit) {
                // S is the new anchor, with R0 and R1 as its handles. These lie on one line
                // through S, so the point is aligned.
                targets[static_cast<size_t>(k)] = {q[2], q[1], q[3], MASKPOINT_ALIGNED};
                // The target after this one faces it with Q2.
                if (k + 1 < ra)
                    targets[static_cast<size_t>(k) + 1].in = q[4];
                else
                    endTarget.in = q[4];
                // Only the split nearest the start leaves the handle that the start bound needs;
                // the Q0 of an earlier split belongs to a longer piece of the curve.
                if (lastSplit)
                    startTarget.out = q[0];
            });
            for (int i = 0; i < ra; ++i)
                middle.push_back({A.ids[la[aLo + i]], A.recs[la[aLo + i]], targets[static_cast<size_t>(i)], false});
        } else if (rb > 0) {
            // B has more: make the missing points on A's own segment, by B's chord lengths.
            std::vector<double> chords;
            tMASKXY prev = startTarget.anchor;
            for (int j = bLo; j <= bHi; ++j) {
                chords.push_back(Distance(prev, B.recs[jb[j]].anchor));
                prev = B.recs[jb[j]].anchor;
            }
            chords.push_back(Distance(prev, endTarget.anchor));
            std::vector<tMASKPOINTREC> befores(static_cast<size_t>(rb));
            // The new points begin on A's present curve, and the bounds' handles are shortened to
            // suit, so making them does not alter the outline before the morph moves it.
            tMASKBEZIER curve = {{startBefore.anchor, startBefore.out, endBefore.in, endBefore.anchor}};
            SplitFromEnd(curve, chords, [&](int k, const tMASKXY q[5], bool lastSplit) {
                befores[static_cast<size_t>(k)] = {q[2], q[1], q[3], MASKPOINT_ALIGNED};
                if (k + 1 < rb)
                    befores[static_cast<size_t>(k) + 1].in = q[4];
                else
                    endBefore.in = q[4];
                if (lastSplit)
                    startBefore.out = q[0];
            });
            for (int j = 0; j < rb; ++j)
                middle.push_back({B.ids[jb[bLo + j]], befores[static_cast<size_t>(j)], B.recs[jb[bLo + j]], true});
        }
        m_out.insert(m_out.end(), middle.begin(), middle.end());
        // endPairs was filled from the end inward, so it is walked backwards. Its innermost pair
        // therefore lands at size minus endPairs.size(), where the changed handles go.
        for (auto it = endPairs.rbegin(); it != endPairs.rend(); ++it)
            m_out.push_back({A.ids[it->first], A.recs[it->first], B.recs[it->second], false});
        // Hand the end bound's changed handles to its entry.
        if (!endPairs.empty()) {
            m_out[m_out.size() - endPairs.size()].before.in = endBefore.in;
            m_out[m_out.size() - endPairs.size()].target.in = endTarget.in;
        } else {
            // The next match is not at hand as the last entry: it is pushed later or, round a
            // closed path, already stands first. Its incoming handles wait here by id.
            m_pendingIn.push_back({A.ids[m1.first], endBefore.in, endTarget.in});
        }
    }

    // Splits a segment from its end by the chords (k + 1 chords for k points); calls back with
    // each point's index, the split's Q0, R0, S, R1, Q2 and whether it was the last split.
    template <class F>
    static void SplitFromEnd(tMASKBEZIER curve, const std::vector<double>& chords, F&& onSplit)
    {
        double remaining = 0;
        for (double c : chords)
            remaining += c;
        // Points that all but coincide would give a total near zero to divide by; with 1 instead,
        // t comes out near 1.
        if (remaining < 0.001)
            remaining = 1;
        const int k = static_cast<int>(chords.size()) - 1;
        for (int i = k - 1; i >= 0; --i) {
            const double last = chords[static_cast<size_t>(i) + 1];
            // The share of the remaining length that lies before the last chord. Chords 1, 1, 2
            // give t = 2/4 and then 1/2 of the first piece, so the points sit at parameters 0.5
            // and 0.25 of the whole curve.
            const double t = remaining > 0 ? std::clamp((remaining - last) / remaining, 0.0, 1.0) : 0.0;
            tMASKXY q[5];
            MaskBezier_SplitAt(curve, t, q);
            onSplit(i, q, i == 0);
            // Keeps the piece before the split for the next, earlier point.
            curve = {{curve.p[0], q[0], q[1], q[2]}};
            remaining -= last;
            if (remaining < 0.001)
                remaining = 0.001;
        }
    }

public:
    struct tPENDINGIN {
        tPOINTID id;
        tMASKXY  beforeIn, targetIn;
    };
    // Filled by Build for the matches that end a stretch. MaskPath_Interpolate copies them into
    // the sequence before it uses any record.
    std::vector<tPENDINGIN> m_pendingIn;
};

} // namespace

// Blends two records. At f of 0 or less, or 1 or more, the result is that end's record unchanged,
// kind included. Otherwise it is built in a local and stored last, so out may be a or b.
void MaskPoint_Interpolate(tMASKPOINTREC* out, const tMASKPOINTREC* a, const tMASKPOINTREC* b, double f)
{
    if (f <= 0) {
        *out = *a;
        return;
    }
    if (f >= 1) {
        *out = *b;
        return;
    }
    tMASKPOINTREC r;
    r.anchor = Lerp(a->anchor, b->anchor, f);
    const int ea = EffectiveKind(*a), eb = EffectiveKind(*b);
    if (ea == MASKPOINT_CORNER || eb == MASKPOINT_CORNER) {
        // Between a corner and another kind the result takes the other kind at once, and its
        // handles move in straight lines, growing from or shrinking to the corner's.
        r.kind = ea == MASKPOINT_CORNER ? eb : ea;
        if (r.kind == MASKPOINT_CORNER) {
            r.in = r.out = r.anchor;
        } else {
            r.in = Lerp(a->in, b->in, f);
            r.out = Lerp(a->out, b->out, f);
        }
        *out = r;
        return;
    }
    const bool aFree = a->kind == MASKPOINT_FREE, bFree = b->kind == MASKPOINT_FREE;
    // Past the corner branch each point has at least one handle off its anchor, so a handle
    // without a direction can borrow one from its partner.
    const bool aInOn = Near(a->in, a->anchor), aOutOn = Near(a->out, a->anchor);
    const bool bInOn = Near(b->in, b->anchor), bOutOn = Near(b->out, b->anchor);
    // A free point's handles are independent, so in these cases a handle that starts or ends on
    // its anchor is moved in a straight line instead of borrowing a direction.
    const bool linIn = (aFree && bInOn) || (aInOn && (bFree || bInOn));
    const bool linOut = (aFree && bOutOn) || (!bFree && aOutOn && bOutOn) || (bFree && aOutOn);

    const double aInOwn = aInOn ? 0.0 : Direction(a->anchor, a->in);
    const double aOutOwn = aOutOn ? 0.0 : Direction(a->anchor, a->out);
    const double bInOwn = bInOn ? 0.0 : Direction(b->anchor, b->in);
    const double bOutOwn = bOutOn ? 0.0 : Direction(b->anchor, b->out);
    // A handle on its anchor is taken to point opposite its partner.
    const double aIn = aInOn ? Turned(aOutOwn) : aInOwn;
    // For a point that is not free, the outgoing direction follows the incoming one, so the two
    // turn together.
    const double aOut = (!aFree && !aInOn && !linIn) ? Turned(aInOwn) : aOutOwn;
    const double bIn = bInOn ? Turned(bOutOwn) : bInOwn;
    const double bOut = (!bFree && !bInOn) ? Turned(bInOwn) : bOutOwn;

    if (a->kind == MASKPOINT_FREE || b->kind == MASKPOINT_FREE)
        r.kind = MASKPOINT_FREE;
    else if (a->kind == MASKPOINT_MIRRORED && b->kind == MASKPOINT_MIRRORED)
        r.kind = MASKPOINT_MIRRORED;
    else
        r.kind = MASKPOINT_ALIGNED;

    const double aInLen = aInOn ? 0.0 : Distance(a->anchor, a->in), bInLen = bInOn ? 0.0 : Distance(b->anchor, b->in);
    const double aOutLen = aOutOn ? 0.0 : Distance(a->anchor, a->out);
    const double bOutLen = bOutOn ? 0.0 : Distance(b->anchor, b->out);
    bool polarIn = false;
    double inAngle = 0;
    if (linIn || std::fabs(bIn - aIn) < 0.001) {
        r.in = Lerp(a->in, b->in, f);
    } else {
        // Angle and length blend separately, so a turning handle is not shortened on the way.
        // Offsets (-10, 0) and (0, -20) at f = 0.5 give length 15 at pi/4, where a straight blend
        // gives about 11.2.
        inAngle = aIn + f * Wrapped(bIn - aIn);
        const double len = aInLen + f * (bInLen - aInLen);
        r.in = {r.anchor.x - len * std::cos(inAngle), r.anchor.y - len * std::sin(inAngle)};
        polarIn = true;
    }
    if (linOut || std::fabs(bOut - aOut) < 0.001) {
        r.out = Lerp(a->out, b->out, f);
    } else if (r.kind == MASKPOINT_MIRRORED) {
        // Reflects the incoming handle just worked out, so that one must be set first.
        r.out = {2 * r.anchor.x - r.in.x, 2 * r.anchor.y - r.in.y};
    } else {
        // An aligned point whose incoming handle was turned puts the outgoing one exactly
        // opposite, keeping both on one line; its length still blends on its own.
        const double angle = (r.kind == MASKPOINT_ALIGNED && polarIn) ? inAngle + kPi : aOut + f * Wrapped(bOut - aOut);
        const double len = aOutLen + f * (bOutLen - aOutLen);
        r.out = {r.anchor.x - len * std::cos(angle), r.anchor.y - len * std::sin(angle)};
    }
    *out = r;
}

void MaskPoint_SetInterpolated(CMaskPoint* point, const tMASKPOINTREC* a, const tMASKPOINTREC* b, double f)
{
    tMASKPOINTREC r;
    MaskPoint_Interpolate(&r, a, b, f);
    MaskPoint_Set(point, r.anchor, r.in, r.out, r.kind);
}

// Morphs pa in place toward pb, which is only read. Both paths are copied to values, Build pairs
// them, the new points are inserted at their starting places, and then every point is set for f.
// When either path is null or empty nothing changes, opacity and feather included.
void MaskPath_Interpolate(CMaskPath* pa, CMaskPath* pb, double f)
{
    if (!pa || !pb || pa->points.count == 0 || pb->points.count == 0)
        return;
    pa->opacity = std::clamp(pa->opacity + (pb->opacity - pa->opacity) * f, 0.0, 1.0);
    pa->feather = pa->feather + (pb->feather - pa->feather) * f;

    const tSIDE A = Collect(pa), B = Collect(pb);
    // Unless both paths are closed they are matched as open ones, with separate heads and tails.
    CPathMorph morph(A, B, MaskPath_IsClosed(pa) && MaskPath_IsClosed(pb));
    std::vector<tMORPHPOINT> seq = morph.Build();
    // Must come before the insertions and the final pass, which both read these records.
    for (const auto& p : morph.m_pendingIn)
        for (tMORPHPOINT& m : seq)
            if (!m.isNew && m.id == p.id) {
                m.before.in = p.beforeIn;
                m.target.in = p.targetIn;
                break;
            }

    // Insert the new points, each after the one before it in the morph (ids survive relocation).
    CMaskShape* shape = pa->pShape;
    // Insertion can move the path, so it is fetched again by index each time instead of keeping
    // pa.
    const int32_t pathIndex = shape->IndexOf(pa);
    for (size_t i = 0; i < seq.size(); ++i) {
        if (!seq[i].isNew)
            continue;
        CMaskPath* path = shape->Path(pathIndex);
        const tMORPHPOINT& m = seq[i];
        CMaskPoint* made;
        // Happens only on an open path where B has more points before the first match than A;
        // there is no earlier point to insert after.
        if (i == 0) {
            made = MaskPath_AppendPoint(path, m.id.low, m.id.high, m.before.anchor, m.before.in, m.before.out,
                                        m.before.kind, 1);
        } else {
            // The previous entry is already in the path, either from the start or inserted on an
            // earlier turn, so its id finds it.
            CMaskPoint* ref = MaskPath_FindPoint(path, seq[i - 1].id.low, seq[i - 1].id.high);
            made = ref ? MaskPath_InsertPointAfter(path, m.id.low, m.id.high, m.before.anchor, m.before.in,
                                                   m.before.out, m.before.kind, ref)
                       : nullptr;
        }
        // A reference point that cannot be found ends the insertions too. The entries before this
        // one are still interpolated; A's points after it keep their places.
        if (!made) {
            // Out of memory: the morph ends here; the shape stays valid.
            seq.resize(i);
            break;
        }
    }
    CMaskPath* path = shape->Path(pathIndex);
    for (const tMORPHPOINT& m : seq)
        if (CMaskPoint* p = MaskPath_FindPoint(path, m.id.low, m.id.high))
            MaskPoint_SetInterpolated(p, &m.before, &m.target, f);
    MaskPath_RecomputeBounds(shape->Path(pathIndex));
}

// Changes a only. Its paths without a counterpart of the same id in b, or with an empty one, stay
// as they are, and paths found only in b are not added.
void MaskShape_Interpolate(CMaskShape* a, CMaskShape* b, double f)
{
    if (!a || !b)
        return;
    // The ids are gathered first because morphing a path may move what pointers refer to; each
    // path is then looked up afresh.
    std::vector<std::pair<int32_t, int32_t>> ids;
    for (CMaskPath* p = MaskShape_FirstPath(a); p; p = MaskShape_NextPath(p))
        if (p->points.count > 0)
            ids.emplace_back(p->links.idLow, p->links.idHigh);
    for (const auto& id : ids) {
        CMaskPath* pa = MaskShape_FindPath(a, id.first, id.second);
        CMaskPath* pb = MaskShape_FindPath(b, id.first, id.second);
        if (pa && pb && pb->points.count > 0)
            MaskPath_Interpolate(pa, pb, f);
    }
    MaskShape_RecomputeBounds(a);
}
