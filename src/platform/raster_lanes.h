// The rasteriser's pixel arithmetic on a vector of 16-bit lanes, written once for every register
// width. raster.cpp includes this file (no include guard) once per width, inside a namespace of
// its own that first declares
//   Vec  the register type, and
//   L    its operations: Set, Load, Store, And, AndNot, Or, Xor, Add, Sub, MulLo, MulHiU, Min,
//        CmpEq, CmpGt, Srl<n>, Sll<n>, None (no lane set) and kLanes,
// and with the instruction set of that width enabled for every function that follows, so that
// the same source gives the same bytes whatever the width.

// trunc(t / 255) for every 16-bit lane t: (t x 0x8081) >> 23 is exact over the whole 16 bits.
inline Vec Div255(Vec t)
{
    return L::template Srl<7>(L::MulHiU(t, L::Set(static_cast<short>(0x8081))));
}

// min(255, trunc(d x f / 255)) per lane, d 0..255, f 0..510: above 255 the factor is 255 + g,
// and d x (255 + g) / 255 = d + d x g / 255, so no product leaves 16 bits; at or below 255 the
// quotient cannot pass 255, so one minimum clamps both cases.
inline Vec DestColorLanes(Vec d, Vec f)
{
    const Vec k255 = L::Set(255);
    const Vec high = L::CmpGt(f, k255);
    const Vec g = L::Sub(f, L::And(high, k255));
    return L::Min(L::Add(Div255(L::MulLo(d, g)), L::And(high, d)), k255);
}

// 8-bit channel values packed in the target's format.
template <bool k565>
inline Vec PackLanes(Vec r, Vec g, Vec b)
{
    if constexpr (k565)
        return L::Or(L::Or(L::template Sll<11>(L::template Srl<3>(r)), L::template Sll<5>(L::template Srl<2>(g))),
                     L::template Srl<3>(b));
    return L::Or(L::Or(L::template Sll<10>(L::template Srl<3>(r)), L::template Sll<5>(L::template Srl<3>(g))),
                 L::template Srl<3>(b));
}

// The 8-bit channels of target pixels, each 5- or 6-bit field widened by repeating its top bits.
template <bool k565>
inline void UnpackLanes(Vec p, Vec& r8, Vec& g8, Vec& b8)
{
    const Vec m5 = L::Set(0x1F);
    const Vec m6 = L::Set(0x3F);
    Vec r5;
    if constexpr (k565) {
        r5 = L::template Srl<11>(p);
        const Vec g6 = L::And(L::template Srl<5>(p), m6);
        g8 = L::Or(L::template Sll<2>(g6), L::template Srl<4>(g6));
    } else {
        r5 = L::And(L::template Srl<10>(p), m5);
        const Vec g5 = L::And(L::template Srl<5>(p), m5);
        g8 = L::Or(L::template Sll<3>(g5), L::template Srl<2>(g5));
    }
    const Vec b5 = L::And(p, m5);
    r8 = L::Or(L::template Sll<3>(r5), L::template Srl<2>(r5));
    b8 = L::Or(L::template Sll<3>(b5), L::template Srl<2>(b5));
}

// The depth test of stored depths against one depth z, for the compare mask's less, equal and
// greater bits: all ones in the lanes that pass. NOTEQUAL, the landscape's filters, is one compare.
struct DepthTestLanes {
    Vec bias, z, zs, wantLess, wantEqual, wantGreater;
    bool notEqual;
    DepthTestLanes(std::uint32_t depth, std::uint32_t zMask)
        : bias(L::Set(static_cast<short>(0x8000)))
        , z(L::Set(static_cast<short>(depth)))
        , zs(L::Xor(z, bias))
        , wantLess(L::Set((zMask & 1) ? -1 : 0))
        , wantEqual(L::Set((zMask & 2) ? -1 : 0))
        , wantGreater(L::Set((zMask & 4) ? -1 : 0))
        , notEqual(zMask == 5)
    {
    }
    Vec Pass(Vec old) const
    {
        if (notEqual)
            return L::Xor(L::CmpEq(z, old), L::Set(-1));
        const Vec olds = L::Xor(old, bias);
        const Vec less = L::CmpGt(olds, zs), greater = L::CmpGt(zs, olds);
        const Vec equal = L::CmpEq(z, old);
        return L::Or(L::Or(L::And(less, wantLess), L::And(equal, wantEqual)), L::And(greater, wantGreater));
    }
};

// The DESTCOLOR span's whole vectors from pixel i on (see DestColorRow); returns the first pixel
// left over.
template <bool k565>
inline int DestColorLanesFrom(const DestColorRow& w, int i)
{
    const DepthTestLanes test(w.z, w.zMask);
    const Vec all = L::Set(-1);
    for (; i + L::kLanes <= w.count; i += L::kLanes) {
        Vec write = L::Load(w.drawn + i);
        Vec oldZ = all;
        if (w.zTest) {
            oldZ = L::Load(w.zrow + i);
            write = L::And(write, test.Pass(oldZ));
        }
        if (L::None(write))
            continue;
        const Vec p = L::Load(w.crow + i);
        Vec r8, g8, b8;
        UnpackLanes<k565>(p, r8, g8, b8);
        const Vec r = DestColorLanes(r8, L::Load(w.fr + i));
        const Vec g = DestColorLanes(g8, L::Load(w.fg + i));
        const Vec b = DestColorLanes(b8, L::Load(w.fb + i));
        L::Store(w.crow + i, L::Or(L::And(write, PackLanes<k565>(r, g, b)), L::AndNot(write, p)));
        if (w.zWrite)
            L::Store(w.zrow + i, L::Or(L::And(write, test.z), L::AndNot(write, oldZ)));
    }
    return i;
}
