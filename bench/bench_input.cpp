// One input frame of the device manager with four XInput pads, two DirectInput
// pads, the keyboard and the mouse, beside the raw reads of the same pad
// states that it wraps.
#include <benchmark/benchmark.h>

#include "engine/input/PlatformDirectInput.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformXInputGamePadInputDevice.h"
#include "tests/engine/input/InputTestFakes.h"

namespace
{
struct InputRig
{
    InputRig()
    {
        // The fakes are filled in before the manager is created, so its first update already finds
        // all the pads.
        for (int slot = 0; slot < 4; ++slot)
        {
            pads.m_connected[slot] = true;
            pads.m_states[slot].m_buttons = kXInputA;
            pads.m_states[slot].m_thumbLX = 12000;
        }
        pads.m_joysticks.push_back(MakeJoystick(1, 0x1111, 0x0001, "Pad one"));
        pads.m_joysticks.push_back(MakeJoystick(2, 0x1111, 0x0002, "Pad two"));
        manager = new PlatformInputDeviceManager();
        // 220 frames of 1/60 s are about 3.7 simulated seconds, run here so that start-up work
        // stays out of the measured loop.
        for (int i = 0; i < 220; ++i)
            manager->Update(1.0f / 60.0f);
    }
    ~InputRig()
    {
        // The manager goes first, while the input layers and the fake backends it reads from still
        // exist; the fakes are members and outlive this body.
        delete manager;
        PlatformDirectInput::DestroyInstance();
        PlatformXInput::Reset();
    }
    FakePadBackend pads;
    FakeHidBackend hid;
    PlatformInputDeviceManager* manager = nullptr;
};
}  // namespace

static void BM_DeviceManagerFrame(benchmark::State& state)
{
    InputRig rig;
    for (auto _ : state)
    {
        rig.manager->Update(1.0f / 60.0f);
        rig.manager->EndTick();
        benchmark::DoNotOptimize(rig.manager->FindFirstConnectedGamePad());
    }
    state.counters["devices"] = double(rig.manager->GetDeviceCount());
}
BENCHMARK(BM_DeviceManagerFrame);

// Builds the same rig but leaves its manager idle, reading just the four XInput slots and copying
// the two joystick states. Keyboard and mouse have no counterpart here.
static void BM_RawPadReads(benchmark::State& state)
{
    InputRig rig;
    PlatformXInputState pad;
    PlatformJoystickState joystick;
    for (auto _ : state)
    {
        for (uint32_t slot = 0; slot < 4; ++slot)
            benchmark::DoNotOptimize(rig.pads.GetXInputState(slot, pad));
        for (FakeJoystick& stick : rig.pads.m_joysticks)
        {
            joystick = stick.m_state;
            benchmark::DoNotOptimize(joystick);
        }
    }
}
BENCHMARK(BM_RawPadReads);
