/*
 * Turns calls into a byte stream of tags that grows in m_bytes, in the order of the calls.
 * ShowFrame, End, Label, Remove2 and PlaceObject each make a body and pass it to Tag, which adds
 * the header and returns the writer so that calls can be chained. PlaceObject packs matrices and
 * colour transforms through Bits, which is flushed to whole bytes before the next field. The order
 * of calls is the caller's duty: what belongs to a frame comes before its ShowFrame, and End comes
 * last.
 */
#pragma once

// Builds tag-stream timelines for animation tests and tools: tag headers with
// short or long lengths, placements, removals, labels and frame ends, with
// matrices and colour transforms as bit records. Header-only.

#include <cstdint>
#include <string>
#include <vector>

class KySwfTagWriter
{
public:
    std::vector<uint8_t> m_bytes;

    // A tag with its body; long forces the 32-bit length form.
    KySwfTagWriter& Tag(uint32_t tag, const std::vector<uint8_t>& body, bool longForm = false)
    {
        const uint32_t length = uint32_t(body.size());
        // In the short form the low 6 bits hold the length, and 63 there announces a 32-bit length
        // instead. So 62 bytes is the longest short body, and one of exactly 63 must take the long
        // form.
        if (longForm || length >= 63)
        {
            U16(m_bytes, uint16_t((tag << 6) | 63));
            U32(m_bytes, length);
        }
        else
        {
            // The label "go" has a 3-byte body with its zero: (43 << 6) | 3 = 0x0AC3, written as
            // C3 0A.
            U16(m_bytes, uint16_t((tag << 6) | length));
        }
        m_bytes.insert(m_bytes.end(), body.begin(), body.end());
        return *this;
    }
    KySwfTagWriter& ShowFrame() { return Tag(1, {}); }
    KySwfTagWriter& End() { return Tag(0, {}); }
    KySwfTagWriter& Label(const std::string& label)
    {
        std::vector<uint8_t> body(label.begin(), label.end());
        body.push_back(0);
        return Tag(43, body);
    }
    KySwfTagWriter& Remove2(int32_t depth)
    {
        std::vector<uint8_t> body;
        // PlaceObject adds the same 0x4000 to its depths, so a removal names the same stored depth
        // as the placement: depth 1 is 0x4001 in both.
        U16(body, uint16_t(depth + 0x4000));
        return Tag(28, body);
    }

    struct Place
    {
        // Any value other than 26 makes PlaceObject write a second flags byte.
        uint32_t m_tag = 26;
        int32_t m_depth = 1;
        bool m_move = false;
        int32_t m_characterId = -1;  // -1: no character
        bool m_hasMatrix = false;
        float m_scaleX = 1.0f, m_scaleY = 1.0f;  // 1.0 = unscaled
        float m_rotate0 = 0.0f, m_rotate1 = 0.0f;
        int32_t m_translateX = 0, m_translateY = 0;  // twips
        bool m_hasCxform = false;
        int16_t m_mul[4] = {256, 256, 256, 256};
        int16_t m_add[4] = {0, 0, 0, 0};
        bool m_cxformAdds = false;
        std::string m_name;
        std::string m_className;  // PlaceObject3 and 92 only
        int32_t m_clipDepth = 0;
        // Combined unshifted with the first flags byte, so bit 7 is set by 0x80; a 1 here would
        // set the move flag instead.
        uint8_t m_firstFlagsBit7 = 0;
        // Meant for tags other than 26, as its flag sits in the second flags byte.
        bool m_hasMotionOffset = false;
        int32_t m_motionX = 0, m_motionY = 0;
    };
    KySwfTagWriter& PlaceObject(const Place& p)
    {
        std::vector<uint8_t> body;
        uint8_t flags = 0;
        // The flags tell a reader which optional fields follow, so each condition here has to
        // match the one that guards the field below, and the fields must keep their order.
        flags |= p.m_move ? 0x01 : 0;
        flags |= p.m_characterId >= 0 ? 0x02 : 0;
        flags |= p.m_hasMatrix ? 0x04 : 0;
        flags |= p.m_hasCxform ? 0x08 : 0;
        flags |= !p.m_name.empty() ? 0x20 : 0;
        flags |= p.m_clipDepth != 0 ? 0x40 : 0;
        flags |= p.m_firstFlagsBit7;
        body.push_back(flags);
        if (p.m_tag != 26)
            body.push_back(uint8_t((p.m_hasMotionOffset ? 0x80 : 0) | (!p.m_className.empty() ? 0x08 : 0)));
        U16(body, uint16_t(p.m_depth + 0x4000));
        if (p.m_tag != 26 && !p.m_className.empty())
            body.insert(body.end(), p.m_className.c_str(), p.m_className.c_str() + p.m_className.size() + 1);
        if (p.m_characterId >= 0)
            U16(body, uint16_t(p.m_characterId));
        if (p.m_hasMatrix)
        {
            Bits bits;
            // Scale and rotation are left out at their neutral values, but the translation is
            // always present. A matrix with translation alone takes 1 + 1 + 5 + 20 + 20 = 47 bits,
            // or 6 bytes, for small offsets.
            const bool scale = p.m_scaleX != 1.0f || p.m_scaleY != 1.0f;
            bits.Put(scale ? 1 : 0, 1);
            if (scale)
            {
                PutSignedPair(bits, int32_t(p.m_scaleX * 65535.0f), int32_t(p.m_scaleY * 65535.0f));
            }
            const bool rotate = p.m_rotate0 != 0.0f || p.m_rotate1 != 0.0f;
            bits.Put(rotate ? 1 : 0, 1);
            if (rotate)
            {
                PutSignedPair(bits, int32_t(p.m_rotate0 * 65535.0f), int32_t(p.m_rotate1 * 65535.0f));
            }
            PutSignedPair(bits, p.m_translateX, p.m_translateY);
            bits.Flush(body);
        }
        if (p.m_hasCxform)
            CxformWithAlpha(body, true, p.m_cxformAdds, 10, p.m_mul, p.m_add);
        if (!p.m_name.empty())
        {
            body.insert(body.end(), p.m_name.begin(), p.m_name.end());
            body.push_back(0);
        }
        if (p.m_clipDepth != 0)
            U16(body, uint16_t(p.m_clipDepth + 0x4000));
        if (p.m_hasMotionOffset)
        {
            U32(body, uint32_t(p.m_motionX));
            U32(body, uint32_t(p.m_motionY));
        }
        return Tag(p.m_tag, body);
    }

    // Bit fields, most significant bit first.
    struct Bits
    {
        std::vector<uint8_t> m_out;
        uint32_t m_count = 0;
        void Put(uint32_t value, uint32_t bits)
        {
            for (uint32_t i = bits; i-- > 0;)
            {
                // A fresh zero byte is begun at each multiple of 8 bits, so just the 1 bits need
                // setting. Put(5, 3) on an empty object leaves 0xA0.
                if (m_count % 8 == 0)
                    m_out.push_back(0);
                if ((value >> i) & 1u)
                    m_out.back() |= uint8_t(0x80u >> (m_count % 8));
                ++m_count;
            }
        }
        void Flush(std::vector<uint8_t>& body)
        {
            // Unused low bits of the last byte stay zero, which aligns the next field to a byte.
            // The reset lets the same object start another record.
            body.insert(body.end(), m_out.begin(), m_out.end());
            m_out.clear();
            m_count = 0;
        }
    };
    // Two signed fields behind a 5-bit width wide enough for both (at least
    // 20 bits, so small values keep the layout older files were written with).
    static void PutSignedPair(Bits& bits, int32_t a, int32_t b)
    {
        uint32_t width = 20;
        for (const int32_t v : {a, b})
        {
            uint32_t needed = 1;  // the sign bit
            // A negative value is inverted first, since -1 needs the sign bit alone. 1000000 takes
            // 20 bits plus the sign, so both fields become 21 wide.
            for (uint32_t magnitude = v < 0 ? ~uint32_t(v) : uint32_t(v); magnitude != 0; magnitude >>= 1)
                ++needed;
            width = needed > width ? needed : width;
        }
        // The width itself is stored in 5 bits, which hold at most 31.
        width = width > 31 ? 31 : width;
        bits.Put(width, 5);
        bits.Put(uint32_t(a), width);
        bits.Put(uint32_t(b), width);
    }
    static void CxformWithAlpha(std::vector<uint8_t>& body, bool mul, bool add, uint32_t bits, const int16_t* muls,
                                const int16_t* adds, uint32_t channels = 4)
    {
        Bits b;
        b.Put(add ? 1 : 0, 1);
        b.Put(mul ? 1 : 0, 1);
        // The 4-bit field limits the width to 15. The 10 bits PlaceObject passes hold -512 to 511,
        // enough for the default multiplier 256.
        b.Put(bits, 4);
        if (mul)
            for (uint32_t i = 0; i < channels; ++i)
                b.Put(uint32_t(int32_t(muls[i])), bits);
        if (add)
            for (uint32_t i = 0; i < channels; ++i)
                b.Put(uint32_t(int32_t(adds[i])), bits);
        b.Flush(body);
    }
    static void U16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static void U32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int s = 0; s < 32; s += 8)
            out.push_back(uint8_t(v >> s));
    }
};
