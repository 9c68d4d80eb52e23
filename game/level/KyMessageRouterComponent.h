#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

class KyAnyValue;

// One value of a route: a condition on a received value or a value to send.
struct KyMessageRouteParam
{
    enum Type : int32_t
    {
        kNone = -1,   // element absent: no value, any value passes
        kString = 0,  // sent as a const char pointer, compared with a KyStringFixed<64>
        kBool = 1,    // "bool": true exactly for the text "true"
        kScalar = 2,  // "scalar": float, exact equality
        kS32 = 3,     // "s32"
        kU32 = 4,     // "u32"
    };
    int32_t type = kNone;
    KyStringFixed<64> value;

    // True for kNone; otherwise the value must hold this type and equal the text's conversion.
    bool Matches(const KyAnyValue& value) const;
    // Writes the converted value (nothing for kNone).
    void Store(KyAnyValue& out) const;
};

// Listens for one message and, when its values pass the conditions, sends
// another to its own entity.
struct KyMessageRoute
{
    KyHash listenMessage;
    bool sendToSelf = false;
    KyMessageRouteParam condition1;
    KyMessageRouteParam condition2;
    KyHash sendMessage;
    KyMessageRouteParam param1;
    KyMessageRouteParam param2;
};

// Translates messages into other messages on its entity ("messagerouter"):
// the first route whose listen message and conditions match and that sends to
// self decides the answer.
class KyMessageRouterComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "messagerouter";

    explicit KyMessageRouterComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // With "routes", its "route" children replace the routes; always true.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    const std::vector<KyMessageRoute>& GetRoutes() const { return m_routes; }

private:
    void Subscribe(bool subscribe);

    std::vector<KyMessageRoute> m_routes;
};
