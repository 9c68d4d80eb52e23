#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// Size of the properties record inside the all-players and session
// properties messages.
constexpr uint32_t kKyNetSessionPropsRecordSize = 824;
constexpr uint32_t kKyNetSessionPropsRecordEntries = 12;

struct KyNetIntProp
{
    KyStringFixed<64> name;
    int32_t value = 0;
};

struct KyNetSearchAttribute
{
    KyStringFixed<64> name;
    int32_t compareOperator = 1;
    int32_t value = 0;
};

// What describes a session to other machines: its player limit, visibility,
// name, search distance, named integer properties and search attributes.
class IKyNetSessionProps
{
public:
    virtual ~IKyNetSessionProps() = default;
    virtual void Release() = 0;
    virtual void SetMaxSlots(uint32_t count) = 0;
    virtual uint32_t GetMaxSlots() const = 0;
    virtual void SetVisibility(uint32_t value) = 0;
    virtual uint32_t GetVisibility() const = 0;
    virtual int32_t SetIntPropCount(uint32_t n) = 0;
    virtual int32_t SetIntProp(uint32_t index, const char* name, int32_t value) = 0;
    virtual int32_t GetIntPropByName(const char* name, int32_t& outValue) const = 0;
    virtual int32_t GetIntPropByIndex(uint32_t index, int32_t& outValue) const = 0;
    virtual int32_t GetIntPropName(uint32_t index, KyStringFixed<64>& outText) const = 0;
    virtual const KyNetIntProp* GetIntProps() const = 0;
    virtual uint32_t GetIntPropCount() const = 0;
    virtual uint32_t GetSearchAttributeCount() const = 0;
    virtual const KyNetSearchAttribute* GetSearchAttributes() const = 0;
    virtual int32_t SetSearchAttributeCount(uint32_t n) = 0;
    virtual int32_t SetSearchAttribute(uint32_t index, const char* name, int32_t value, int32_t compareOperator) = 0;
    // The 824-byte record: twelve {name[64], value} entries, the maximum
    // player count at 816 and the integer property count at 820.
    virtual void WriteRecord(uint8_t* record) const = 0;
    virtual void ReadRecord(const uint8_t* record) = 0;
    virtual const char* GetName() const = 0;
    virtual void SetName(const char* text) = 0;
    virtual uint32_t GetSearchDistance() const = 0;
    virtual void SetSearchDistance(uint32_t value) = 0;
    virtual bool IsReadOnly() const { return false; }
    virtual void OnChanged(void*) {}
};
