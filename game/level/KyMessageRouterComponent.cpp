/*
 * Lets an entity's data say which message should be answered by sending the entity another one.
 * ReadXml builds the route list, PostInitialize subscribes the entity to the listened messages,
 * HandleMessage tests and fires the routes, and RemoveEntity cancels the subscriptions. Both
 * subscription steps walk the current m_routes, so the routes have to be read before
 * PostInitialize and stay the same until RemoveEntity. Route values are kept as text and converted
 * each time they are compared or sent.
 */
#include "game/level/KyMessageRouterComponent.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KySerialize.h"

namespace
{
constexpr uint32_t kRouterMsgPostTick = KyHash::Compute("PostTick");

// Names are compared exactly, case included. Whatever is not in the table becomes a string, so
// "float" gives kString while "scalar" gives a float.
int32_t RouteParamType(const char* text)
{
    static const struct
    {
        const char* name;
        int32_t type;
    } kTypes[] = {{"bool", KyMessageRouteParam::kBool},
                  {"scalar", KyMessageRouteParam::kScalar},
                  {"s32", KyMessageRouteParam::kS32},
                  {"u32", KyMessageRouteParam::kU32}};
    for (const auto& entry : kTypes)
        if (std::strcmp(text, entry.name) == 0)
            return entry.type;
    return KyMessageRouteParam::kString;
}

void ReadRouteParam(const tinyxml2::XMLElement* route, const char* name, KyMessageRouteParam& param)
{
    const tinyxml2::XMLElement* element = KySerialize::FindChild(route, name);
    // The parameter then stays kNone, which as a condition lets every value pass and as a value to
    // send writes nothing.
    if (element == nullptr)
        return;
    param.type = RouteParamType(KySerialize::TextOf(KySerialize::FindChild(element, "type")));
    param.value = KySerialize::TextOf(KySerialize::FindChild(element, "value"));
}

KyHash RouteHash(const tinyxml2::XMLElement* element)
{
    const char* text = KySerialize::TextOf(element);
    // Empty text gives the default hash instead of the hash of an empty string.
    return *text != '\0' ? KyHash(text) : KyHash();
}

template <class T>
bool RouteValueEquals(const KyAnyValue& value, const T& expected)
{
    const T* held = value.Cast<T>();
    return held != nullptr && *held == expected;
}
}  // namespace

bool KyMessageRouteParam::Matches(const KyAnyValue& held) const
{
    const char* text = value.CStr();
    switch (type)
    {
    case kNone:
        return true;
    case kBool:
        return RouteValueEquals(held, std::strcmp(text, "true") == 0);
    case kScalar:
        return RouteValueEquals(held, float(std::strtod(text, nullptr)));
    // Text without a leading number converts to 0 in the numeric cases, so such a condition
    // matches a held 0 of its type.
    case kS32:
        return RouteValueEquals(held, int32_t(std::strtol(text, nullptr, 10)));
    case kU32:
        return RouteValueEquals(held, uint32_t(std::strtoul(text, nullptr, 10)));
    default:
    {
        // The lengths are compared first, so "open" does not match "opened" and memcmp stays
        // within both strings.
        const KyStringFixed<64>* string = held.Cast<KyStringFixed<64>>();
        return string != nullptr && string->Length() == value.Length() &&
               std::memcmp(string->CStr(), text, value.Length()) == 0;
    }
    }
}

void KyMessageRouteParam::Store(KyAnyValue& out) const
{
    const char* text = value.CStr();
    switch (type)
    {
    case kNone:
        return;
    case kBool:
        out.Assign<bool>(std::strcmp(text, "true") == 0);
        return;
    case kScalar:
        out.Assign<float>(float(std::strtod(text, nullptr)));
        return;
    case kS32:
        out.Assign<int32_t>(int32_t(std::strtol(text, nullptr, 10)));
        return;
    case kU32:
        out.Assign<uint32_t>(uint32_t(std::strtoul(text, nullptr, 10)));
        return;
    default:
        // Hands out a pointer into this parameter's own text, valid while the route list is
        // unchanged; a receiver that keeps the string has to copy it.
        out.Assign<const char*>(text);
        return;
    }
}

KY_DEFINE_TYPE_RECORD(KyMessageRouterComponent, KyComponentBase::GetStaticType())

KyMessageRouterComponent::KyMessageRouterComponent(int32_t priority) : KyComponentBase(priority)
{
    // The component works from messages and needs no tick of its own.
    SetTickEnabled(false);
}

KyComponentBase* KyMessageRouterComponent::Create() { return new (std::nothrow) KyMessageRouterComponent(); }

KyComponentBase* KyMessageRouterComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // Only the routes are copied here; the copy makes its own subscriptions in PostInitialize.
    if (created != nullptr)
        static_cast<KyMessageRouterComponent*>(created)->m_routes =
            static_cast<const KyMessageRouterComponent*>(source)->m_routes;
    return created;
}

bool KyMessageRouterComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    const tinyxml2::XMLElement* routes = KySerialize::FindChild(element, "routes");
    if (routes == nullptr)
        return true;
    // Cleared only once "routes" is found, so an element without it leaves earlier routes, such as
    // cloned ones, in place.
    m_routes.clear();
    for (const tinyxml2::XMLElement* item = routes->FirstChildElement("route"); item != nullptr;
         item = item->NextSiblingElement("route"))
    {
        KyMessageRoute route;
        route.listenMessage = RouteHash(KySerialize::FindChild(item, "listenmessage"));
        KySerialize::ReadChild(item, "sendmessagetoself", route.sendToSelf);
        ReadRouteParam(item, "conditionalparam1", route.condition1);
        ReadRouteParam(item, "conditionalparam2", route.condition2);
        const tinyxml2::XMLElement* send = KySerialize::FindChild(item, "message");
        route.sendMessage = RouteHash(KySerialize::FindChild(send, "name"));
        ReadRouteParam(send, "param1", route.param1);
        ReadRouteParam(send, "param2", route.param2);
        m_routes.push_back(route);
    }
    return true;
}

// One walk serves both directions, so the ids given up are the same ones that were requested.
// Without an entity manager it does nothing.
void KyMessageRouterComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    const KyEntityHandle& owner = GetEntityHandle();
    auto apply = [&](uint32_t id) {
        if (subscribe)
            entities->SubscribeToMsg(owner, id);
        else
            entities->UnSubscribeToMsg(owner, id);
    };
    apply(kRouterMsgPostTick);
    for (const KyMessageRoute& route : m_routes)
        apply(route.listenMessage.GetValue());
}

void KyMessageRouterComponent::PostInitialize() { Subscribe(true); }

// The routes' subscriptions go; the base's removal is not wanted here.
void KyMessageRouterComponent::RemoveEntity() { Subscribe(false); }

int32_t KyMessageRouterComponent::HandleMessage(KyEntityMessage& message)
{
    // Answered before the routes: a route listening for "PostTick" never fires.
    if (message.GetId() == kRouterMsgPostTick)
        return GetEntity() != nullptr ? kMsgResultHandled : kMsgResultNoMatch;
    for (const KyMessageRoute& route : m_routes)
    {
        // condition1 tests the message's argument and condition2 its result, the same pairing
        // param1 and param2 have in the message sent.
        if (message.GetId() != route.listenMessage.GetValue() || !route.condition1.Matches(message.Argument()) ||
            !route.condition2.Matches(message.Result()))
            continue;
        // A matching route that does not send to self is passed over, so a later route or the base
        // class can still answer.
        if (!route.sendToSelf)
            continue;
        KyEntityMessage sent(route.sendMessage);
        route.param1.Store(sent.Argument());
        route.param2.Store(sent.Result());
        // The entity's answer to the new message becomes the answer to the received one, and later
        // routes are not tried.
        return SendMsgToEntity(sent);
    }
    return KyComponentBase::HandleMessage(message);
}
