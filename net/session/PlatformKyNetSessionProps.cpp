#include "net/session/PlatformKyNetSessionProps.h"

#include <algorithm>
#include <cstring>

#include "net/KyNetLog.h"

using namespace KyNetBytes;

int32_t PlatformKyNetSessionProps::Create(IKyNetSessionProps*& out)
{
    out = new PlatformKyNetSessionProps();
    return 0;
}

void PlatformKyNetSessionProps::Assign(const PlatformKyNetSessionProps& other)
{
    if (&other == this)
        return;
    m_maxSlots = other.m_maxSlots;
    m_intProps = other.m_intProps;
    m_searchAttributes = other.m_searchAttributes;
    m_visibility = other.m_visibility;
    m_searchDistance = other.m_searchDistance;
    m_name = other.m_name.CStr();
}

int32_t PlatformKyNetSessionProps::SetIntPropCount(uint32_t n)
{
    m_intProps.assign(n, KyNetIntProp());
    return 0;
}

int32_t PlatformKyNetSessionProps::SetIntProp(uint32_t index, const char* name, int32_t value)
{
    if (index >= m_intProps.size())
        return 1;
    m_intProps[index].name = name ? name : "";
    m_intProps[index].value = value;
    return 0;
}

int32_t PlatformKyNetSessionProps::GetIntPropByName(const char* name, int32_t& outValue) const
{
    outValue = 0;
    const int32_t index = FindIntPropIndex(name);
    if (index < 0)
        return 1;
    outValue = m_intProps[size_t(index)].value;
    return 0;
}

int32_t PlatformKyNetSessionProps::GetIntPropByIndex(uint32_t index, int32_t& outValue) const
{
    outValue = 0;
    if (index >= m_intProps.size())
        return 1;
    outValue = m_intProps[index].value;
    return 0;
}

int32_t PlatformKyNetSessionProps::GetIntPropName(uint32_t index, KyStringFixed<64>& outText) const
{
    if (index >= m_intProps.size())
        return 1;
    outText = m_intProps[index].name.CStr();
    return 0;
}

int32_t PlatformKyNetSessionProps::SetSearchAttributeCount(uint32_t n)
{
    m_searchAttributes.assign(n, KyNetSearchAttribute());
    return 0;
}

int32_t PlatformKyNetSessionProps::SetSearchAttribute(uint32_t index, const char* name, int32_t value,
                                                      int32_t compareOperator)
{
    if (index >= m_searchAttributes.size())
        return 1;
    m_searchAttributes[index].name = name ? name : "";
    m_searchAttributes[index].value = value;
    m_searchAttributes[index].compareOperator = compareOperator;
    return 0;
}

int32_t PlatformKyNetSessionProps::FindIntPropIndex(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < m_intProps.size(); ++i)
        if (std::strcmp(m_intProps[i].name.CStr(), name) == 0)
            return int32_t(i);
    return -1;
}

int32_t PlatformKyNetSessionProps::FindSearchAttributeIndex(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < m_searchAttributes.size(); ++i)
        if (std::strcmp(m_searchAttributes[i].name.CStr(), name) == 0)
            return int32_t(i);
    return -1;
}

void PlatformKyNetSessionProps::WriteRecord(uint8_t* record) const
{
    std::memset(record, 0, kKyNetSessionPropsRecordSize);
    record[820] = uint8_t(m_intProps.size());
    const size_t n = std::min<size_t>(m_intProps.size(), kKyNetSessionPropsRecordEntries);
    for (size_t i = 0; i < n; ++i)
    {
        uint8_t* entry = record + i * 68;
        const char* name = m_intProps[i].name.CStr();
        std::memcpy(entry, name, std::min<size_t>(std::strlen(name), 63));
        PutU32(entry + 64, uint32_t(m_intProps[i].value));
    }
    PutU32(record + 816, m_maxSlots);
}

void PlatformKyNetSessionProps::ReadRecord(const uint8_t* record)
{
    m_maxSlots = GetU32(record + 816);
    uint32_t count = record[820];
    if (count == 0)
        return;
    if (count > kKyNetSessionPropsRecordEntries)
    {
        // The record holds twelve entries; a count above that names entries
        // that are not there.
        KYNET_LOG(kLogWarning, "Session properties record claims %u properties; reading %u", count,
                  kKyNetSessionPropsRecordEntries);
        count = kKyNetSessionPropsRecordEntries;
    }
    SetIntPropCount(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = record + i * 68;
        char name[64];
        std::memcpy(name, entry, 63);
        name[63] = '\0';
        m_intProps[i].name = name;
        m_intProps[i].value = int32_t(GetU32(entry + 64));
    }
}

void PlatformKyNetSessionProps::DiffProps(const PlatformKyNetSessionProps& other, Changes& out) const
{
    out = Changes();
    out.maxSlotsChanged = m_maxSlots != other.m_maxSlots;
    out.visibilityChanged = m_visibility != other.m_visibility;
    out.nameChanged = std::strcmp(m_name.CStr(), other.m_name.CStr()) != 0;
    out.searchDistanceChanged = m_searchDistance != other.m_searchDistance;
    auto listed = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), std::string(name)) != list.end();
    };
    for (const KyNetSearchAttribute& a : m_searchAttributes)
    {
        const int32_t i = other.FindSearchAttributeIndex(a.name.CStr());
        if (i < 0 || other.m_searchAttributes[size_t(i)].value != a.value)
            out.searchAttributes.push_back(a.name.CStr());
    }
    for (const KyNetSearchAttribute& a : other.m_searchAttributes)
    {
        const int32_t i = FindSearchAttributeIndex(a.name.CStr());
        if ((i < 0 || m_searchAttributes[size_t(i)].value != a.value) && !listed(out.searchAttributes, a.name.CStr()))
            out.searchAttributes.push_back(a.name.CStr());
    }
    for (const KyNetIntProp& p : m_intProps)
    {
        const int32_t i = other.FindIntPropIndex(p.name.CStr());
        if (i < 0 || other.m_intProps[size_t(i)].value != p.value)
            out.intProps.push_back(p.name.CStr());
    }
    for (const KyNetIntProp& p : other.m_intProps)
    {
        const int32_t i = FindIntPropIndex(p.name.CStr());
        if ((i < 0 || m_intProps[size_t(i)].value != p.value) && !listed(out.intProps, p.name.CStr()))
            out.intProps.push_back(p.name.CStr());
    }
}
