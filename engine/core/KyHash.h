#pragma once

#include <cstddef>
#include <cstdint>

// The 32-bit hash by which names (resources, messages, properties, XML tags,
// localisation keys) are compared and looked up. FNV-1 over the name with
// a-z upper-cased and backslash turned into slash, so names that differ only
// in case or slash direction hash alike; each byte is XORed in as a
// sign-extended 8-bit value. 0xFFFFFFFF means "no name": a null or empty name
// and a default-constructed hash hold it.
class KyHash
{
public:
    static constexpr uint32_t kInvalid = 0xFFFFFFFFu;
    static constexpr uint32_t kOffsetBasis = 0x811C9DC5u;
    static constexpr uint32_t kPrime = 16777619u;

    constexpr KyHash() : m_value(kInvalid) {}
    constexpr explicit KyHash(const char* name) : m_value(Compute(name)) {}

    static constexpr KyHash FromValue(uint32_t value)
    {
        KyHash hash;
        hash.m_value = value;
        return hash;
    }

    static constexpr uint32_t Compute(const char* name)
    {
        if (name == nullptr || name[0] == '\0')
            return kInvalid;
        uint32_t h = kOffsetBasis;
        for (; *name != '\0'; ++name)
        {
            char c = *name;
            if (c == '\\')
                c = '/';
            else if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            h *= kPrime;
            h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(c))));
        }
        return h;
    }

    constexpr uint32_t GetValue() const { return m_value; }
    constexpr bool IsValid() const { return m_value != kInvalid; }

    constexpr bool operator==(const KyHash& other) const { return m_value == other.m_value; }
    constexpr bool operator!=(const KyHash& other) const { return m_value != other.m_value; }
    constexpr bool operator<(const KyHash& other) const { return m_value < other.m_value; }

private:
    uint32_t m_value;
};

// The hasher for unordered containers keyed by KyHash (a std::hash
// specialisation would pull <functional> into every file that names a hash).
struct KyHashHasher
{
    size_t operator()(const KyHash& hash) const noexcept { return hash.GetValue(); }
};
