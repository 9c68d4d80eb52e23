/*
 * Keeps one session's settings in memory: slot count, visibility, search distance and name as
 * single members, integer properties and search attributes as two vectors addressed by index. The
 * getters hand out pointers into those vectors and into the name, so a caller must not keep them
 * past a resize, a new name or the object's end.
 */
#pragma once

#include <string>
#include <vector>

#include "net/session/IKyNetSessionProps.h"

// Session properties kept in memory.
class PlatformKyNetSessionProps : public IKyNetSessionProps
{
public:
    // The flags start at zero and the lists empty, so a fresh object stands for "no difference".
    struct Changes
    {
        uint8_t maxSlotsChanged = 0;
        uint8_t visibilityChanged = 0;
        uint8_t nameChanged = 0;
        uint8_t searchDistanceChanged = 0;
        uint8_t reserved = 0;
        std::vector<std::string> intProps;
        std::vector<std::string> searchAttributes;
    };

    PlatformKyNetSessionProps() = default;
    // The member initialisers below run first, so Assign works on an object that already holds
    // valid defaults.
    PlatformKyNetSessionProps(const PlatformKyNetSessionProps& other) { Assign(other); }
    PlatformKyNetSessionProps& operator=(const PlatformKyNetSessionProps& other)
    {
        Assign(other);
        return *this;
    }
    static int32_t Create(IKyNetSessionProps*& out);
    void Assign(const PlatformKyNetSessionProps& other);
    void DiffProps(const PlatformKyNetSessionProps& other, Changes& out) const;
    int32_t FindIntPropIndex(const char* name) const;
    int32_t FindSearchAttributeIndex(const char* name) const;

    // Ends the object's life: it must have been created with new, and no pointer to it may be used
    // afterwards.
    void Release() override { delete this; }
    void SetMaxSlots(uint32_t count) override { m_maxSlots = count; }
    uint32_t GetMaxSlots() const override { return m_maxSlots; }
    void SetVisibility(uint32_t value) override { m_visibility = value; }
    uint32_t GetVisibility() const override { return m_visibility; }
    int32_t SetIntPropCount(uint32_t n) override;
    int32_t SetIntProp(uint32_t index, const char* name, int32_t value) override;
    int32_t GetIntPropByName(const char* name, int32_t& outValue) const override;
    int32_t GetIntPropByIndex(uint32_t index, int32_t& outValue) const override;
    int32_t GetIntPropName(uint32_t index, KyStringFixed<64>& outText) const override;
    // May be null when there are no properties, so walk it only together with GetIntPropCount.
    const KyNetIntProp* GetIntProps() const override { return m_intProps.data(); }
    uint32_t GetIntPropCount() const override { return uint32_t(m_intProps.size()); }
    uint32_t GetSearchAttributeCount() const override { return uint32_t(m_searchAttributes.size()); }
    const KyNetSearchAttribute* GetSearchAttributes() const override { return m_searchAttributes.data(); }
    int32_t SetSearchAttributeCount(uint32_t n) override;
    int32_t SetSearchAttribute(uint32_t index, const char* name, int32_t value, int32_t compareOperator) override;
    void WriteRecord(uint8_t* record) const override;
    void ReadRecord(const uint8_t* record) override;
    const char* GetName() const override { return m_name.CStr(); }
    // A null text clears the name instead of being read.
    void SetName(const char* text) override { m_name = text ? text : ""; }
    uint32_t GetSearchDistance() const override { return m_searchDistance; }
    void SetSearchDistance(uint32_t value) override { m_searchDistance = value; }

private:
    uint32_t m_maxSlots = 0;
    std::vector<KyNetIntProp> m_intProps;
    std::vector<KyNetSearchAttribute> m_searchAttributes;
    // PlatformKyNetSession::SetMatchVisibility maps the value 2 to the private lobby type.
    uint32_t m_visibility = 2;
    uint32_t m_searchDistance = 0;
    KyStringFixed<64> m_name;
};
