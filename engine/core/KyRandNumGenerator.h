#pragma once

#include <cstdint>

// Seeding of the generator state: the older linear initialisation of the
// Mersenne Twister (word 0 = seed, word i = word i-1 x 69069 modulo 2^32).
// Every peer seeds this way, so the sequences of equal seeds agree.
struct KyRandomSeed
{
    static constexpr int32_t kWordCount = 624;

    static void Fill(uint32_t (&words)[kWordCount], uint32_t seed)
    {
        words[0] = seed;
        for (int32_t i = 1; i < kWordCount; ++i)
            words[i] = words[i - 1] * 69069u;
    }
};

// MT19937 with a draw mask and a draw counter. The seed policy T fills the
// 624 state words from a seed. Every operation that draws takes the next raw
// output AND the mask and adds 1 to the draw counter, so game code can check
// that peers made the same number of draws. Not thread-safe: one owner thread.
template <class T>
class KyRandNumGenerator
{
public:
    static constexpr int32_t kStateSize = 624;
    static constexpr uint32_t kDefaultSeed = 4357;
    static constexpr uint32_t kDefaultMask = 0x7FFFFFFF;

    KyRandNumGenerator() { Seed(kDefaultSeed); }

    // The next raw 32-bit output; not counted as a draw.
    uint32_t NextUInt32()
    {
        if (m_index >= kStateSize)
            Regenerate();
        uint32_t y = m_state[m_index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

    // Seeds the state only; the next output regenerates the words.
    void Seed(uint32_t seed)
    {
        T::Fill(m_state, seed);
        m_index = kStateSize;
    }

    void SetSeed(uint32_t seed)
    {
        m_seed = seed;
        Seed(seed);
        m_drawCount = 0;
    }

    // Also restores the mask: the fresh state of a generator seeded with seed.
    void Reseed(uint32_t seed)
    {
        m_mask = kDefaultMask;
        m_seed = seed;
        Seed(seed);
        m_drawCount = 0;
    }

    uint32_t GetSeed() const { return m_seed; }
    uint32_t GetMask() const { return m_mask; }
    uint32_t GetDrawCount() const { return m_drawCount; }

    // One draw: the next output AND the mask, counted.
    uint32_t Draw()
    {
        ++m_drawCount;
        return NextUInt32() & m_mask;
    }

    // A masked draw as a float in [0, 1]; 1 when the draw equals the mask.
    static float UnitFromDraw(uint32_t maskedDraw, uint32_t mask)
    {
        return static_cast<float>(static_cast<double>(maskedDraw)) /
               static_cast<float>(static_cast<double>(mask));
    }

    float RandUnit() { return UnitFromDraw(Draw(), m_mask); }

    // A float between a and b, both included; a without drawing when a == b.
    float RandRange(float a, float b)
    {
        if (a == b)
            return a;
        return RandUnit() * (b - a) + a;
    }

    // A float in [-a, a]; 0 without drawing when a is not greater than 0.
    float RandSymmetric(float a)
    {
        if (!(a > 0.0f))
            return 0.0f;
        return RandUnit() * (2.0f * a) - a;
    }

    // An index in [0, n); 0 without drawing when n < 2.
    int32_t RandIndex(int32_t n)
    {
        if (n < 2)
            return 0;
        return static_cast<int32_t>(Draw() % static_cast<uint32_t>(n));
    }

    // An index chosen with probability proportional to its weight; 0 when
    // there are no weights or all are 0. No draw when the total is 0 or 1.
    int32_t RandWeightedIndex(const uint32_t* weights, int32_t count)
    {
        if (weights == nullptr || count <= 0)
            return 0;
        uint64_t total = 0;
        for (int32_t i = 0; i < count; ++i)
            total += weights[i];
        uint64_t r = total > 1 ? Draw() % total : 0;
        for (int32_t i = 0; i < count; ++i)
        {
            if (r < weights[i])
                return i;
            r -= weights[i];
        }
        return 0;
    }

    // The same over float weights; no draw when the total is 0.
    int32_t RandWeightedIndexFloat(const float* weights, int32_t count)
    {
        if (weights == nullptr || count <= 0)
            return 0;
        float total = 0.0f;
        for (int32_t i = 0; i < count; ++i)
            total += weights[i];
        float r = total != 0.0f ? RandRange(0.0f, total) : 0.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            if (r <= weights[i])
                return i;
            r -= weights[i];
        }
        return 0;
    }

    // A uniform permutation of 0 .. count-1 (inside-out Fisher-Yates, count-1 draws).
    void Permutation(uint32_t* out, int32_t count)
    {
        if (out == nullptr || count <= 0)
            return;
        out[0] = 0;
        for (int32_t i = 1; i < count; ++i)
        {
            const uint32_t j = Draw() % static_cast<uint32_t>(i + 1);
            if (j != static_cast<uint32_t>(i))
                out[i] = out[j];
            out[j] = static_cast<uint32_t>(i);
        }
    }

    // An order of the indices 0 .. count-1 in which each next index is drawn
    // with probability proportional to its weight among those not chosen yet.
    // Every index appears exactly once: when only zero weights remain, the
    // rest follow in ascending order without drawing.
    void WeightedOrder(const uint32_t* weights, uint32_t* outIndices, int32_t count)
    {
        if (weights == nullptr)
            return;
        BuildOrder(outIndices, count, [&](const uint32_t* left, int32_t leftCount) {
            uint64_t total = 0;
            for (int32_t k = 0; k < leftCount; ++k)
                total += weights[left[k]];
            uint64_t r = total > 1 ? Draw() % total : 0;
            for (int32_t k = 0; k < leftCount; ++k)
            {
                const uint32_t weight = weights[left[k]];
                if (r < weight)
                    return k;
                r -= weight;
            }
            return 0;  // only zero weights left
        });
    }

    // The same with float weights; a weight equal to the remaining value stops
    // the walk. No draw when the remaining total is 0.
    void WeightedOrderFloat(const float* weights, uint32_t* outIndices, int32_t count)
    {
        if (weights == nullptr)
            return;
        BuildOrder(outIndices, count, [&](const uint32_t* left, int32_t leftCount) {
            float total = 0.0f;
            for (int32_t k = 0; k < leftCount; ++k)
                total += weights[left[k]];
            float t = total != 0.0f ? UnitFromDraw(Draw(), m_mask) * total : 0.0f;
            // Rounding can carry t past the last weight: then the last index with
            // a positive weight is taken, or the first one left when none has.
            int32_t lastPositive = 0;
            for (int32_t k = 0; k < leftCount; ++k)
            {
                const float weight = weights[left[k]];
                if (!(t > weight))
                    return k;
                if (weight > 0.0f)
                    lastPositive = k;
                t -= weight;
            }
            return lastPositive;
        });
    }

protected:
    uint32_t m_seed = kDefaultSeed;
    uint32_t m_mask = kDefaultMask;
    uint32_t m_drawCount = 0;

private:

    // Fills out with an order of 0 .. count-1, one position at a time: the
    // indices not chosen yet stay ascending behind the chosen ones, and
    // pick (left, leftCount) answers which of them comes next.
    template <class Pick>
    static void BuildOrder(uint32_t* out, int32_t count, Pick pick)
    {
        if (out == nullptr || count <= 0)
            return;
        for (int32_t i = 0; i < count; ++i)
            out[i] = static_cast<uint32_t>(i);
        for (int32_t pos = 0; pos < count; ++pos)
        {
            const int32_t chosen = pos + pick(out + pos, count - pos);
            const uint32_t index = out[chosen];
            for (int32_t k = chosen; k > pos; --k)
                out[k] = out[k - 1];
            out[pos] = index;
        }
    }

    void Regenerate()
    {
        constexpr int32_t kShift = 397;
        constexpr uint32_t kMatrix = 0x9908B0DFu;
        constexpr uint32_t kUpper = 0x80000000u;
        constexpr uint32_t kLower = 0x7FFFFFFFu;
        auto twist = [](uint32_t upper, uint32_t lower, uint32_t shifted) {
            const uint32_t y = (upper & kUpper) | (lower & kLower);
            return shifted ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
        };
        int32_t k = 0;
        for (; k < kStateSize - kShift; ++k)
            m_state[k] = twist(m_state[k], m_state[k + 1], m_state[k + kShift]);
        for (; k < kStateSize - 1; ++k)
            m_state[k] = twist(m_state[k], m_state[k + 1], m_state[k + kShift - kStateSize]);
        m_state[kStateSize - 1] = twist(m_state[kStateSize - 1], m_state[0], m_state[kShift - 1]);
        m_index = 0;
    }

    uint32_t m_state[kStateSize];
    int32_t m_index = kStateSize;
};
