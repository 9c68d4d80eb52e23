#pragma once

#include <cstdint>
#include <memory>

#include "engine/entity/KyComponentBase.h"
#include "game/components/KyTunableVarTable.h"

// The argument of "AddTunableValue": one value to add to the root table.
struct KyTunableVarMessageVal
{
    static constexpr uint8_t kFlagBool = 0x01;
    static constexpr uint8_t kFlagString = 0x02;
    static constexpr uint8_t kFlagScalar = 0x04;
    static constexpr uint8_t kFlagBoolValue = 0x08;

    KyStringFixed<64> name;  // used as it stands: no table prefix
    uint8_t flags = 0;
    KyStringFixed<64> stringValue;
    float scalarValue = 0.0f;
};

// Named design values of an entity template ("tunablevars"): a free-form tree
// read into a KyTunableVarTable that gameplay code reads through
// KyTunableUtils. Passive: it neither ticks nor takes part in the entity's
// message dispatch (its active flag is clear); "AddTunableValue" reaches it
// through callers that find it, or through the subscription that routes
// broadcasts to its entity.
class KyTunableVariablesComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "tunablevars";

    KyTunableVariablesComponent();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The base fields and the source's table tree (shared until written).
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Adds the value to the root table unless the root already holds the name
    // in that kind's list: 1 added, 0 not (an unsupported kind is logged).
    int32_t HandleAddTunableValueMessage(const KyTunableVarMessageVal& value);

    const KyTunableVarTable& GetTable() const;

private:
    // The table, shared with the template's other copies until one of them
    // changes it (copies of a template are made during play, the table's
    // tree is read only); empty until read or first written.
    KyTunableVarTable& OwnTable();
    std::shared_ptr<KyTunableVarTable> m_root;
};
