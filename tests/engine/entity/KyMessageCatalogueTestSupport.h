#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/entity/KyEntityTestSupport.h"

// Table-driven checks of typed message senders: a listener entity subscribes
// to the message a row expects, describes each message that reaches it as text
// while it is being handled (payloads live on the sender's stack) and answers
// as the row asks.
namespace KyCatalogueTest
{
using Describe = std::function<std::string(KyEntityMessage&)>;

// One sender call and the message it must deliver.
struct Row
{
    const char* label;
    const char* name;
    std::function<void()> send;
    Describe describe;
    std::string expected;
};

// A sender call that must deliver nothing.
struct SilentRow
{
    const char* label;
    const char* name;
    std::function<void()> send;
};

// The values joined with commas, floats in their shortest exact form.
inline void Append(std::ostringstream&) {}
template <class T, class... Rest>
void Append(std::ostringstream& out, const T& value, const Rest&... rest)
{
    if constexpr (std::is_same_v<T, bool>)
        out << (value ? "true" : "false");
    else
        out << value;
    if constexpr (sizeof...(Rest) > 0)
    {
        out << ',';
        Append(out, rest...);
    }
}
template <class... T>
std::string Join(const T&... values)
{
    std::ostringstream out;
    Append(out, values...);
    return out.str();
}

class CatalogueFixture : public KyEntityTest::EntityFixture
{
protected:
    struct Seen
    {
        uint32_t id;
        uint8_t flags;
        std::string payload;
    };

    void SetUp() override
    {
        EntityFixture::SetUp();
        m_listener = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("listener", 0);
        component->m_onMessage = [this](KyEntityMessage& message) {
            m_seen.push_back({message.GetId(), message.GetFlags(), m_describe ? m_describe(message) : ""});
            return m_answer ? m_answer(message) : int32_t(kMsgResultHandled);
        };
        m_listener->AddComponent(component);
    }

    KyEntityHandle Listener() const { return m_listener->GetHandle(); }
    void Listen(const char* name) { Mgr()->SubscribeToMsg(Listener(), KyHash::Compute(name)); }

    // Each row delivers exactly one message of its name with the expected payload.
    void ExpectRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
        {
            m_seen.clear();
            m_describe = row.describe;
            Listen(row.name);
            row.send();
            ASSERT_EQ(m_seen.size(), 1u) << row.label;
            EXPECT_EQ(m_seen[0].id, KyHash::Compute(row.name)) << row.label << " should send " << row.name;
            EXPECT_EQ(m_seen[0].payload, row.expected) << row.label;
        }
        m_describe = nullptr;
    }

    // Each row delivers nothing, even to a listener subscribed to its message.
    void ExpectSilent(const std::vector<SilentRow>& rows)
    {
        for (const SilentRow& row : rows)
        {
            m_seen.clear();
            Listen(row.name);
            row.send();
            EndFrame();
            EXPECT_TRUE(m_seen.empty()) << row.label;
        }
    }

    KyEntity* m_listener = nullptr;
    std::vector<Seen> m_seen;
    Describe m_describe;
    std::function<int32_t(KyEntityMessage&)> m_answer;
};

// Senders called with no entity manager: they must neither crash nor deliver,
// and only those that create the manager may leave one behind.
struct NoManagerRow
{
    const char* label;
    std::function<void()> send;
    bool createsManager;
};

inline void ExpectWithoutManager(const std::vector<NoManagerRow>& rows)
{
    for (const NoManagerRow& row : rows)
    {
        KyEntityMgr::DestroyInstance();
        row.send();
        EXPECT_EQ(KyEntityMgr::PeekInstance() != nullptr, row.createsManager) << row.label;
    }
    KyEntityMgr::DestroyInstance();
}
}  // namespace KyCatalogueTest
