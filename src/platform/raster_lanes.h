// The rasteriser's pixel arithmetic on a vector of 16-bit lanes, written once for every register
// width. raster.cpp includes this file (no include guard) once per width, inside a namespace of
// its own that first declares
//   Vec  the register type, and
//   L    its operations: Set, Load, Store, And, AndNot, Or, Xor, Add, Sub, MulLo, MulHiU, Min,
//        CmpEq, CmpGt, Srl<n>, Sll<n>, None (no lane set), Reverse (the lanes in the opposite
//        order), Index (lane k holds k) and kLanes,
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

// The SRCALPHA/INVSRCALPHA blend of stage colours (one channel a vector) over target pixels (old):
// (s x alpha + d x (255 - alpha)) / 255 per channel, packed in the target's format.
template <bool k565>
inline Vec BlendOverLanes(Vec old, Vec al, Vec sr, Vec sg, Vec sb)
{
    const Vec inv = L::Sub(L::Set(255), al);
    Vec r8, g8, b8;
    UnpackLanes<k565>(old, r8, g8, b8);
    const Vec r = Div255(L::Add(L::MulLo(sr, al), L::MulLo(r8, inv)));
    const Vec g = Div255(L::Add(L::MulLo(sg, al), L::MulLo(g8, inv)));
    const Vec b = Div255(L::Add(L::MulLo(sb, al), L::MulLo(b8, inv)));
    return PackLanes<k565>(r, g, b);
}

// The same blend with the stage's red and green in one vector (red in the low byte).
template <bool k565>
inline Vec SrcAlphaBlendLanes(Vec old, Vec al, Vec rg, Vec sb)
{
    return BlendOverLanes<k565>(old, al, L::And(rg, L::Set(0xFF)), L::template Srl<8>(rg), sb);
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

// The colour-plane span from pixel i on (see ColorPlaneRow), a vector at a time: the key and
// depth tests make one mask, opaque texels are copied and translucent ones blended from the
// planes' channels. A row of at least one vector ends with the vector that ends at its last pixel,
// its lanes before pixel i left as they are, so that no pixel goes one by one and nothing outside
// the row is read. Returns the first pixel left over (i itself when the row is shorter).
template <bool k565, bool kBlend, bool kRising>
inline int ColorPlaneLanesFrom(const ColorPlaneRow& w, int i)
{
    const DepthTestLanes test(w.z, w.zMask);
    const Vec keyedMark = L::Set(static_cast<short>(kKeyedTexel));
    const Vec opaque = L::Set(255);
    const Vec all = L::Set(-1);
    // The texels of pixels at .. at + kLanes - 1, in pixel order.
    const auto texels = [](const std::uint16_t* plane, int at) {
        if constexpr (kRising)
            return L::Load(plane + at);
        else
            return L::Reverse(L::Load(plane - at - (L::kLanes - 1)));
    };
    // Pixels at .. at + kLanes - 1, of which the lanes of lanes are drawn.
    const auto draw = [&](int at, Vec lanes) {
        const Vec al = texels(w.alphas, at);
        Vec pass = L::AndNot(L::CmpEq(al, keyedMark), lanes);
        Vec oldZ = all;
        if (w.zTest) {
            oldZ = L::Load(w.zrow + at);
            pass = L::And(pass, test.Pass(oldZ));
        }
        if (L::None(pass))
            return;
        const Vec old = L::Load(w.crow + at);
        Vec out = texels(w.colors, at);
        // The pixels whose colour is written: a clear texel leaves the target's bits as they are.
        Vec write = pass;
        if constexpr (kBlend) {
            write = L::AndNot(L::CmpEq(al, L::Set(0)), pass);
            // At alpha 255 the blend gives the stage colour itself, so every written pixel may take it.
            if (!L::None(L::AndNot(L::CmpEq(al, opaque), write)))
                out = SrcAlphaBlendLanes<k565>(old, al, texels(w.redGreen, at), texels(w.blues, at));
        }
        L::Store(w.crow + at, L::Or(L::And(write, out), L::AndNot(write, old)));
        if (w.zWrite)
            L::Store(w.zrow + at, L::Or(L::And(pass, test.z), L::AndNot(pass, oldZ)));
    };
    for (; i + L::kLanes <= w.count; i += L::kLanes)
        draw(i, all);
    if (i < w.count && w.count >= L::kLanes) {
        const int at = w.count - L::kLanes;
        draw(at, L::CmpGt(L::Index(), L::Set(static_cast<short>(i - at - 1))));
        i = w.count;
    }
    return i;
}
