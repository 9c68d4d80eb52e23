// One player's two pads (the menu pad's and the game pad's bindings) updated
// from a game pad, a keyboard and a mouse each frame, the pad holding a button
// and a stick. The Or bindings read their leaf children directly and keep
// their level as it is set, and the pad hands a device's data only to the
// bindings with a child that reads it, reading the leaves of the Or bindings
// that have only leaves there from one list of its own; beside them, as the references, the
// same bindings whose Or asks every child through its virtual operations: one
// that passes each device's data only to the children that read its type and
// resets only the children it updated (the way they ran before the direct
// reads), and one that updates and resets every child (the way they ran
// before that); and a pad that hands every device's data to every binding
// (the way it ran before it kept the bindings each type reaches). The same
// pads again with the pad at rest, where the Or passes over its pad leaves,
// beside that last reference. Then
// the game's active-user lookups, and the pause check's cast of each user's
// game pad.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyDigitalBinding.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputDeviceData.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUserManager.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/engine/input/InputTestFakes.h"

namespace
{
// Active when a child is, asking each through its virtual IsActive.
class AskingOrBinding : public KyOrDigitalBinding
{
public:
    bool IsActive() const override
    {
        for (int32_t i = 0; GetChild(i) != nullptr; ++i)
        {
            if (GetChild(i)->IsActive())
                return true;
        }
        return false;
    }
};

// Every child gets every device's data and every Reset.
class EveryChildOrBinding : public AskingOrBinding
{
public:
    void Reset() override
    {
        for (int32_t i = 0; GetChild(i) != nullptr; ++i)
            GetChild(i)->Reset();
    }
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override
    {
        for (int32_t i = 0; GetChild(i) != nullptr; ++i)
            GetChild(i)->Update(dt, data, controllerType);
    }
};

// A device's data reaches the children that read its type, through their
// virtual Update; Reset reaches the children updated since the last one.
class TypedChildOrBinding : public AskingOrBinding
{
public:
    void Reset() override
    {
        const uint32_t updated = m_updated;
        m_updated = 0;
        for (int32_t i = 0; GetChild(i) != nullptr; ++i)
        {
            if ((updated & (1u << i)) != 0)
                GetChild(i)->Reset();
        }
    }
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override
    {
        if (!m_readsKnown)
        {
            for (int32_t i = 0; GetChild(i) != nullptr; ++i)
                m_reads[i] = GetChild(i)->GetDataTypeRead();
            m_readsKnown = true;
        }
        const KyTypeRecord* type = data != nullptr ? data->GetType() : nullptr;
        for (int32_t i = 0; GetChild(i) != nullptr; ++i)
        {
            if (m_reads[i] != nullptr && (type == nullptr || !type->IsKindOf(m_reads[i])))
                continue;
            m_updated |= 1u << i;
            GetChild(i)->Update(dt, data, controllerType);
        }
    }

private:
    const KyTypeRecord* m_reads[kMaxChildren] = {};
    bool m_readsKnown = false;
    // Children are added before the first update: all of them start updated.
    uint32_t m_updated = (1u << kMaxChildren) - 1;
};

// A copy of one leaf binding of the kinds the shipped pads use.
KyDigitalBinding* CopyLeaf(const KyDigitalBinding* leaf)
{
    if (auto* remap = dynamic_cast<const KyPadButtonRemapDigitalBinding*>(leaf))
        return new KyPadButtonRemapDigitalBinding(remap->m_button, remap->m_alternateButton,
                                                  remap->m_controllerTypeMask);
    if (auto* button = dynamic_cast<const KyPadButtonDigitalBinding*>(leaf))
        return new KyPadButtonDigitalBinding(button->m_button);
    if (auto* stick = dynamic_cast<const KyPadStickDigitalBinding*>(leaf))
        return new KyPadStickDigitalBinding(stick->m_stick, stick->m_axis, stick->m_sign);
    if (auto* key = dynamic_cast<const KyKeyDigitalBinding*>(leaf))
        return new KyKeyDigitalBinding(key->m_key);
    if (auto* mouse = dynamic_cast<const KyMouseButtonDigitalBinding*>(leaf))
        return new KyMouseButtonDigitalBinding(mouse->m_button, mouse->m_live);
    if (auto* wheel = dynamic_cast<const KyMouseWheelDigitalBinding*>(leaf))
        return new KyMouseWheelDigitalBinding(wheel->m_direction);
    if (auto* steam = dynamic_cast<const KySteamControllerDigitalBinding*>(leaf))
        return new KySteamControllerDigitalBinding(steam->m_actionHash);
    return nullptr;
}

// A pad with plain actions over copies of the shipped pads' bindings, each
// copied into an Or of the class given.
class CopiedPad : public KyBaseGamePad
{
public:
    template <class Or>
    void CopyFrom(const KyBaseGamePad& source)
    {
        // The source's binding list through a member pointer of this class's base.
        const auto& bindings = source.*(&CopiedPad::m_actionOfBinding);
        for (const auto& entry : bindings)
        {
            const auto* from = static_cast<const KyCompositeDigitalBinding*>(entry.m_binding);
            auto* to = new Or();
            for (int32_t i = 0; from->GetChild(i) != nullptr; ++i)
                to->AddChild(CopyLeaf(from->GetChild(i)));
            m_actions.push_back(std::make_unique<KyInputAction>());
            SetBinding(m_actions.back().get(), to);
        }
    }

private:
    std::vector<std::unique_ptr<KyInputAction>> m_actions;
};

// Exposes the Or's update that asks every reader of the data.
class ExposedOrBinding : public KyOrDigitalBinding
{
public:
    using KyCompositeDigitalBinding::UpdateEveryReader;
};

// The pad's device update as it ran before it kept the bindings each type of
// data reaches and the Or passed over a pad at rest: every binding (all of
// them Or bindings of exactly that class here), every reader of the data asked.
class EveryBindingPad : public CopiedPad
{
public:
    void UpdateFromDevice(float dt, KyInputDevice* device) override
    {
        if (device == nullptr || !device->IsConnected())
            return;
        m_hadInput = true;
        const KyInputDeviceData* data = device->GetData();
        const KyTypeRecord* type = data != nullptr ? data->GetType() : nullptr;
        const int32_t padType = device->GetControllerType();
        for (BoundAction& bound : m_actionOfBinding)
        {
            KyOrDigitalBinding& binding = *bound.m_or;
            const bool before = binding.KyOrDigitalBinding::IsActive();
            (binding.*(&ExposedOrBinding::UpdateEveryReader))(dt, data, type, padType);
            if (!before && binding.KyOrDigitalBinding::IsActive())
                binding.SetLastDevice(device);
        }
    }
};

// Pad is the pad class, Or the class of its bindings; atRest: no button held
// and the sticks at rest (the keyboard and mouse idle either way).
template <class Pad, class Or>
void RunPads(benchmark::State& state, const char* reference, bool atRest)
{
    // The shipped pads, as the game's users are made with them.
    std::unique_ptr<KyGameUserBase> shipped(KyGameUserManager::CreateUser(true));
    Pad pads[2];
    pads[0].template CopyFrom<Or>(*shipped->FindGamePad("menu"));
    pads[1].template CopyFrom<Or>(*shipped->FindGamePad("DuvevGamePad"));
    KyTestInputDevice<KyGamePadInputDeviceData> pad(0);
    KyTestInputDevice<KyKeyboardInputDeviceData> keyboard;
    KyTestInputDevice<KyMouseInputDeviceData> mouse;
    KyGameUserBase user;
    user.AddInputDevice(&pad);
    user.AddInputDevice(&keyboard);
    user.AddInputDevice(&mouse);
    if (!atRest)
    {
        pad.m_state.m_buttons = kPadButtonFaceBottom;
        pad.m_state.m_leftX = 0.8f;
    }
    KyBenchRatio::LoopClock clock;
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 1.0f / 60.0f;
        for (Pad& copied : pads)
            copied.Update(1.0f / 60.0f, &user, time);
        benchmark::DoNotOptimize(pads[0].GetLastDevice());
    }
    const std::string rest = atRest ? " at rest" : "";
    if (reference != nullptr)
        KyBenchRatio::RecordReference(reference + rest, state, clock);
    else if (atRest)
        KyBenchRatio::ReportRatio("every binding" + rest, state, clock, "vs_every_binding");
    else
    {
        KyBenchRatio::ReportRatio("every child", state, clock, "vs_every_child");
        KyBenchRatio::ReportRatio("typed children", state, clock, "vs_typed_children");
        KyBenchRatio::ReportRatio("every binding", state, clock, "vs_every_binding");
    }
}

void BM_PadsEveryChildOr(benchmark::State& state)
{
    RunPads<CopiedPad, EveryChildOrBinding>(state, "every child", false);
}
BENCHMARK(BM_PadsEveryChildOr);

void BM_PadsTypedChildOr(benchmark::State& state)
{
    RunPads<CopiedPad, TypedChildOrBinding>(state, "typed children", false);
}
BENCHMARK(BM_PadsTypedChildOr);

void BM_PadsEveryBinding(benchmark::State& state)
{
    RunPads<EveryBindingPad, KyOrDigitalBinding>(state, "every binding", false);
}
BENCHMARK(BM_PadsEveryBinding);

void BM_PadsOr(benchmark::State& state) { RunPads<CopiedPad, KyOrDigitalBinding>(state, nullptr, false); }
BENCHMARK(BM_PadsOr);

void BM_PadsAtRestEveryBinding(benchmark::State& state)
{
    RunPads<EveryBindingPad, KyOrDigitalBinding>(state, "every binding", true);
}
BENCHMARK(BM_PadsAtRestEveryBinding);

void BM_PadsAtRest(benchmark::State& state) { RunPads<CopiedPad, KyOrDigitalBinding>(state, nullptr, true); }
BENCHMARK(BM_PadsAtRest);
}  // namespace

// The game's active-user lookup for each of the four indices, online (every
// user seated): the manager's kept typed users beside the casts of the
// untyped users it answered from before, as the reference.
namespace
{
KyGameUser* CastLookup(const KyGameUserManager& users, int32_t index)
{
    bool online = false;
    for (int32_t i = 0; i < users.GetCreatedUserCount() && !online; ++i)
    {
        const auto* local = dynamic_cast<const KyGameUser*>(users.GetLocalUser(i));
        const auto* remote = dynamic_cast<const KyGameUser*>(users.GetRemoteUser(i));
        online = (local != nullptr && local->GetNetworkPlayer() != nullptr) ||
                 (remote != nullptr && remote->GetNetworkPlayer() != nullptr);
    }
    if (!online)
        return nullptr;
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = 0; i < users.GetCreatedUserCount(); ++i)
        {
            auto* user = dynamic_cast<KyGameUser*>(pass == 0 ? users.GetLocalUser(i) : users.GetRemoteUser(i));
            if (user != nullptr && user->GetSessionPlayerIndex() == index && !user->IsOnHold())
                return user;
        }
    }
    return nullptr;
}

template <bool kCasts>
void RunLookups(benchmark::State& state)
{
    KyOnlineTestMachine machine;
    PlatformUserManager platformUsers(machine.Source());
    PlatformUserManager::SetInstance(&platformUsers);
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer local(&sent, 1, true, true);
    KyFakeNetPlayer remote(&sent, 2, false);
    {
        KyGameUserManager users;
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        // Two local players and two remote ones, the remote ones last in the scan.
        for (int32_t i = 0; i < 2; ++i)
        {
            users.GetLocalGameUserIncludingOnHold(i)->SetNetworkPlayer(&local);
            users.GetLocalGameUserIncludingOnHold(i)->SetSessionPlayerIndex(i);
            users.GetRemoteGameUser(i)->SetNetworkPlayer(&remote);
            users.GetRemoteGameUser(i)->SetSessionPlayerIndex(2 + i);
        }
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            for (int32_t index = 0; index < KyGameUserManager::kMaxUsers; ++index)
                benchmark::DoNotOptimize(kCasts ? CastLookup(users, index) : users.FindActiveGameUser(index));
        }
        if (kCasts)
            KyBenchRatio::RecordReference("casts", state, clock);
        else
            KyBenchRatio::ReportRatio("casts", state, clock);
        for (int32_t i = 0; i < 2; ++i)
        {
            users.GetLocalGameUserIncludingOnHold(i)->SetNetworkPlayer(nullptr);
            users.GetRemoteGameUser(i)->SetNetworkPlayer(nullptr);
        }
    }
    PlatformUserManager::SetInstance(nullptr);
}

void BM_ActiveUserLookupCasts(benchmark::State& state) { RunLookups<true>(state); }
BENCHMARK(BM_ActiveUserLookupCasts);

void BM_ActiveUserLookup(benchmark::State& state) { RunLookups<false>(state); }
BENCHMARK(BM_ActiveUserLookup);

// The pause check's look at each user's game pad, every frame: the pad by
// name, then as the game pad class through its type record, beside the
// language's cast it made before, as the reference.
template <bool kLanguageCast>
void RunGamePadCasts(benchmark::State& state)
{
    std::unique_ptr<KyGameUserBase> users[4];
    for (auto& user : users)
        user.reset(KyGameUserManager::CreateUser(true));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const auto& user : users)
        {
            KyBaseGamePad* pad = user->FindGamePad("DuvevGamePad");
            benchmark::DoNotOptimize(kLanguageCast ? dynamic_cast<KyDuvevGamePad*>(pad)
                                                   : KyDynamicCast<KyDuvevGamePad>(pad));
        }
    }
    if (kLanguageCast)
        KyBenchRatio::RecordReference("language cast", state, clock);
    else
        KyBenchRatio::ReportRatio("language cast", state, clock);
}

void BM_GamePadLanguageCast(benchmark::State& state) { RunGamePadCasts<true>(state); }
BENCHMARK(BM_GamePadLanguageCast);

void BM_GamePadTypeRecordCast(benchmark::State& state) { RunGamePadCasts<false>(state); }
BENCHMARK(BM_GamePadTypeRecordCast);
}  // namespace
