// The six pan laws and the panner's contour searches. Laws run once per block (or three times for a
// surround ramp), never per sample, so they use the library's trigonometry freely.
#include <cmath>

#include "audio/mix/audio_pan.h"

namespace {

constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kInvSqrt5 = 0.4472135954999579;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

enum class EGroup { Stereo, Front, Rear, Centre, None };

// A group counts only when its whole speaker pair is in the mask, and the first match wins: front
// and rear bits together are treated as Front. Bits without a full pair give None, on which the
// laws return 0 and leave the matrix as it was.
EGroup GroupOf(uint32_t mask)
{
    if ((mask & PANSPK_ALL) == 0)
        return EGroup::Stereo;
    if ((mask & PANGROUP_FRONT) == PANGROUP_FRONT)
        return EGroup::Front;
    if ((mask & PANGROUP_REAR) == PANGROUP_REAR)
        return EGroup::Rear;
    if ((mask & PANGROUP_CENTRE) == PANGROUP_CENTRE)
        return EGroup::Centre;
    return EGroup::None;
}

inline double Db(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Runs from 0 through 0.70711 at one half to 1: the constant-power curve of the stereo laws.
inline double PowerCurve(double e)
{
    return e * (e * (e * 1.17157287525381 - 2.5857864376269) + 2.41421356237309);
}

// Enables apply last: a clear bit silences the group output it names.
void ApplySpeakers(tPANMATRIX* m, EGroup group, uint32_t speakers)
{
    uint32_t first = 0, second = 0;
    switch (group) {
    case EGroup::Front: first = PANSPK_FRONTLEFT, second = PANSPK_FRONTRIGHT; break;
    case EGroup::Rear: first = PANSPK_REARLEFT, second = PANSPK_REARRIGHT; break;
    case EGroup::Centre: first = PANSPK_CENTRE, second = PANSPK_LFE; break;
    default: return;
    }
    // fLL and fRL are what the left and right inputs send to the first output, so both must go to
    // silence that speaker.
    if (!(speakers & first))
        m->fLL = m->fRL = 0.0f;
    if (!(speakers & second))
        m->fLR = m->fRR = 0.0f;
}

// The two straight gains come first, then left-to-right and right-to-left. A swapped pair would
// still compile and cross the channels.
void Store(tPANMATRIX* m, double ll, double rr, double lr, double rl)
{
    m->fLL = static_cast<float>(ll);
    m->fRR = static_cast<float>(rr);
    m->fLR = static_cast<float>(lr);
    m->fRL = static_cast<float>(rl);
}

} // namespace

int32_t PanLaw_AddChannels(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask)
{
    const EGroup group = GroupOf(mask);
    if (group == EGroup::None)
        return 0;
    const double x = in->fPan, y = in->fDepth, gl = in->fGainL, gr = in->fGainR;
    if (group == EGroup::Centre) {
        // Both inputs feed the centre speaker with the same gain: full at pan 0, nothing at either
        // hard side, and fading as depth goes below 0. The second output, the LFE, takes a half
        // sum that neither pan nor depth moves.
        double c = in->fCentre * gl * (x < 0 ? x + 1.0 : 1.0 - x) * 0.5;
        if (y < 0)
            c *= y + 1.0;
        Store(out, c, gr * 0.5, gr * 0.5, c);
    } else {
        double ll, rr, lr = 0.0, rl = 0.0;
        // The channel panned away from is folded into the other side, not lost. At pan -0.5 and
        // unity gains the right input goes half to the right and half to the left; at -1 the left
        // output carries both inputs in full.
        if (x < 0) {
            ll = gl;
            rr = (x + 1.0) * gr;
            rl = -x * gl;
        } else {
            ll = (1.0 - x) * gl;
            rr = gr;
            lr = x * gr;
        }
        double k = 1.0;
        // Each pair fades only while the image moves away from it: at depth -0.5 the front is at
        // one half and the rear still at full.
        if (group == EGroup::Front && y < 0)
            k = y + 1.0;
        else if (group == EGroup::Rear && y > 0)
            k = 1.0 - y;
        Store(out, ll * k, rr * k, lr * k, rl * k);
    }
    ApplySpeakers(out, group, in->dwSpeakers);
    return 0;
}

int32_t PanLaw_ConstantPower(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask)
{
    const EGroup group = GroupOf(mask);
    if (group == EGroup::None)
        return 0;
    const double x = in->fPan, y = in->fDepth, gl = in->fGainL, gr = in->fGainR, ce = in->fCentre;
    switch (group) {
    case EGroup::Stereo:
        // At pan 0.5 this gives about 0.460 left and 0.850 right, where the sines used for the
        // front and rear pairs give 0.383 and 0.924 before the depth factor.
        Store(out, gl * PowerCurve((1.0 - x) / 2.0), gr * PowerCurve((1.0 + x) / 2.0), 0.0, 0.0);
        return 0;
    case EGroup::Front:
    case EGroup::Rear: {
        double k;
        // The centre speaker takes the share ce and the front pair keeps the rest of the power: at
        // 0.6 the root is 0.8. At 1 or above the pair is silent, which also keeps the root's
        // argument from going negative.
        if (group == EGroup::Front)
            k = ce >= 1.0 ? 0.0 : std::sqrt(1.0 - ce * ce) * std::sin(y * kQuarterPi + kQuarterPi);
        else
            k = std::sin((1.0 - y) * kQuarterPi);
        Store(out, k * gl * std::sin(kQuarterPi - x * kQuarterPi), k * gr * std::sin((1.0 + x) * kQuarterPi), 0.0,
              0.0);
        break;
    }
    default: {
        const double c = std::sin(y * kQuarterPi + kQuarterPi) * ce * gl * 0.5;
        Store(out, c, gr * 0.5, gr * 0.5, c);
        break;
    }
    }
    ApplySpeakers(out, group, in->dwSpeakers);
    return 0;
}

// c is the centre level in dB and k the same as a gain. With c at -3 and pan -0.5 the stereo left
// side gets -1.5 dB, about 0.841, and the right 0.708 times one half, about 0.354.
int32_t PanLaw_Balance(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask, double c)
{
    const EGroup group = GroupOf(mask);
    if (group == EGroup::None)
        return 0;
    const double x = in->fPan, y = in->fDepth, gl = in->fGainL, gr = in->fGainR;
    const double k = Db(c);
    if (group == EGroup::Centre) {
        double v = in->fCentre * gl * 0.5;
        v *= y <= 0 ? k * (y + 1.0) : Db(c * (1.0 - y));
        Store(out, v, gr * 0.5, gr * 0.5, v);
        ApplySpeakers(out, group, in->dwSpeakers);
        return 0;
    }
    // The side panned toward rises from k to unity in dB; the side panned away fades linearly.
    double ll, rr;
    if (x < 0) {
        ll = gl * Db(c * (x + 1.0));
        rr = k * gr * (x + 1.0);
    } else if (x > 0) {
        ll = k * gl * (1.0 - x);
        rr = gr * Db(c * (1.0 - x));
    } else {
        ll = k * gl;
        rr = k * gr;
    }
    double depth = 1.0;
    // Depth follows the same rule, mirrored for the rear. At depth 0 both pairs sit at k, so a
    // fully centred image carries k twice: about 0.501 per speaker at -3 dB.
    if (group == EGroup::Front)
        depth = y <= 0 ? k * (y + 1.0) : Db(c * (1.0 - y));
    else if (group == EGroup::Rear)
        depth = y > 0 ? k * (1.0 - y) : Db(c * (y + 1.0));
    Store(out, ll * depth, rr * depth, 0.0, 0.0);
    ApplySpeakers(out, group, in->dwSpeakers);
    return 0;
}

int32_t PanLaw_Film(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask)
{
    const EGroup group = GroupOf(mask);
    if (group == EGroup::None)
        return 0;
    if (group == EGroup::Stereo)
        return PanLaw_ConstantPower(in, out, mask);

    const double x = in->fPan, y = in->fDepth, gl = in->fGainL, gr = in->fGainR, ce = in->fCentre;
    // Direction in degrees (0 ahead, positive toward the left) and radius.
    const double theta = std::atan2(-x, y) / kDegree;
    double r = std::sqrt(x * x + y * y);
    // The corners of the pan square lie outside the circle: pan 1 with depth 1 has radius 1.414
    // and is pulled back to 1.
    r = r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);

    double fl = 0, fr = 0, cd = 0, ls = 0, rs = 0;
    // Each arc outside the front is stretched to 0 to 90 degrees, so cosine and sine share a power
    // of 1: the 140 degrees behind by 9/14, the 80 degrees at each side by 9/8. At theta 70 front
    // left and rear left get 0.707 each. The arcs meet without a step: at -110 the right rear has
    // 1 from either side.
    if (theta >= 110.0 || theta < -110.0) {
        const double d = (theta >= 110.0 ? theta - 110.0 : theta + 250.0) * 9.0 / 14.0 * kDegree;
        ls = std::cos(d);
        rs = std::sin(d);
    } else if (theta >= 30.0) {
        const double d = (theta - 30.0) * 9.0 / 8.0 * kDegree;
        fl = std::cos(d);
        ls = std::sin(d);
    } else if (theta < -30.0) {
        const double d = (theta + 110.0) * 9.0 / 8.0 * kDegree;
        rs = std::cos(d);
        fr = std::sin(d);
    } else {
        // Between the front speakers: the part ce of the image goes to the centre speaker, the
        // phantom share s keeps the total power at 1.
        const bool left = theta >= 0.0;
        const double a = (left ? 3.0 * theta : 3.0 * (theta + 30.0)) * kDegree;
        const double phi = (theta + 30.0) * 1.5 * kDegree;
        double s = 0.0, f = 1.0;
        if (ce < 1.0) {
            // s is the root that makes the squares of fl, fr and cd add up to 1. Straight ahead
            // with ce at 0.6, b is 0 and s is 0.8, so the centre gets 0.6 and each front speaker
            // about 0.566.
            const double b = left ? ce * std::sin(a) * std::sin(phi) : ce * std::cos(a) * std::cos(phi);
            s = -b + std::sqrt(b * b - ce * ce + 1.0);
            f = ce;
        }
        if (left) {
            cd = ce * std::cos(a);
            fl = f * std::sin(a) + s * std::sin(phi);
            fr = s * std::cos(phi);
        } else {
            cd = ce * std::sin(a);
            fl = s * std::sin(phi);
            fr = f * std::cos(a) + s * std::cos(phi);
        }
    }

    // The spread toward the centre of the room: weights whose squares sum to 5.
    double wf = 1.0, wc = 1.0, cw;
    if (ce >= 1.0) {
        cw = cd / ce;
    } else {
        wf = std::sqrt((3.0 - ce * ce) / 2.0);
        wc = ce;
        cw = cd;
    }
    // Solves for the spread q that keeps the power of the five speaker weights at 1 for every
    // radius. At radius 1 the root equals b and q is 0, leaving the pure direction; at radius 0
    // only the spread is left, with q about 0.447.
    const double b = r * ((ls + rs) * kInvSqrt5 + (cw * wc + (fl + fr) * wf) * kInvSqrt5);
    const double under = b * b - r * r + 1.0;
    const double q = (-b + std::sqrt(under > 0.0 ? under : 0.0)) * kInvSqrt5;

    switch (group) {
    case EGroup::Front: Store(out, (fl * r + q * wf) * gl, (fr * r + q * wf) * gr, 0.0, 0.0); break;
    case EGroup::Rear: Store(out, (ls * r + q) * gl, (rs * r + q) * gr, 0.0, 0.0); break;
    default: {
        const double c = (cd * r + ce * q) * gl * 0.5;
        Store(out, c, gr * 0.5, gr * 0.5, c);
        break;
    }
    }
    ApplySpeakers(out, group, in->dwSpeakers);
    return 0;
}

// An unknown type also answers 0 and writes nothing, so callers start from a zeroed matrix.
int32_t PanLaw_Compute(const tPANINPUT* in, tPANMATRIX* out, int32_t type, uint32_t mask)
{
    switch (type) {
    case PANTYPE_ADDCHANNELS: return PanLaw_AddChannels(in, out, mask);
    case PANTYPE_CONSTANTPOWER: return PanLaw_ConstantPower(in, out, mask);
    case PANTYPE_BALANCE0: return PanLaw_Balance(in, out, mask, 0.0);
    case PANTYPE_BALANCE3: return PanLaw_Balance(in, out, mask, -3.0);
    case PANTYPE_BALANCE6: return PanLaw_Balance(in, out, mask, -6.0);
    case PANTYPE_FILM: return PanLaw_Film(in, out, mask);
    default: return 0;
    }
}

namespace {

// Level ratio of the panner's contours at one coordinate.
double ContourMeasure(int32_t type, float centre, bool depthSearch, double at)
{
    tPANINPUT in = {1.0f, 1.0f, 0.0f, 0.0f, centre, 0.0f, 0xFFFFFFF7u};
    if (depthSearch)
        in.fDepth = static_cast<float>(at);
    else
        in.fPan = static_cast<float>(at);
    tPANMATRIX front = {}, rear = {}, mid = {};
    PanLaw_Compute(&in, &rear, type, PANGROUP_REAR);
    // The pan search compares the rear pair's two outputs, left over right, which falls as the pan
    // moves right. The depth ratio, ahead over behind, grows with depth.
    if (!depthSearch)
        return (static_cast<double>(rear.fLL) + rear.fRL) / (static_cast<double>(rear.fRR) + rear.fLR);
    PanLaw_Compute(&in, &front, type, PANGROUP_FRONT);
    PanLaw_Compute(&in, &mid, type, PANGROUP_CENTRE);
    const double ahead = static_cast<double>(front.fLL) + front.fRR + front.fLR + front.fRL + mid.fLL + mid.fRL;
    const double behind = static_cast<double>(rear.fLL) + rear.fRR + rear.fLR + rear.fRL;
    return ahead / behind;
}

// Bisection between the ends. Ends that do not bracket the target would never meet it: the search
// stops after enough halvings to reach float resolution and answers the last midpoint.
double ContourSearch(int32_t type, double ratioDb, float centre, bool depthSearch)
{
    const double target = Db(ratioDb);
    // The ends stop just short of the hard positions, where a silent right or rear output would
    // make the ratio divide by zero.
    double low = -0.999, high = 0.999;
    // low and high name the ends by measured ratio, not by coordinate, so a falling ratio swaps
    // them. For a pan search with add-channels at 0 dB, low is 0.999 and high -0.999; the first
    // midpoint is 0 and measures 1, which ends the search.
    if (ContourMeasure(type, centre, depthSearch, high) < ContourMeasure(type, centre, depthSearch, low)) {
        low = 0.999;
        high = -0.999;
    }
    double mid = low;
    for (int pass = 0; pass < 64; ++pass) {
        mid = low + (high - low) * 0.5;
        const double m = ContourMeasure(type, centre, depthSearch, mid);
        if (std::fabs(m - target) / target <= 0.01)
            break;
        if (m > target)
            high = mid;
        else
            low = mid;
    }
    return mid;
}

} // namespace

int32_t PanLaw_FindPanForRatio(int32_t type, double ratioDb, float centre, float* pan)
{
    *pan = static_cast<float>(ContourSearch(type, ratioDb, centre, false));
    return 0;
}

int32_t PanLaw_FindDepthForRatio(int32_t type, double ratioDb, float centre, float* depth)
{
    *depth = static_cast<float>(ContourSearch(type, ratioDb, centre, true));
    return 0;
}

int32_t PanLaw_FindCentreForRatio(int32_t, double, float, float, float*)
{
    return static_cast<int32_t>(0x80004005u);
}
