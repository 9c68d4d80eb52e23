#include "engine/input/KyDigitalBinding.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"

namespace
{
template <class T>
const T* DataAs(const KyInputDeviceData* data)
{
    return KyDynamicCast<const T>(data);
}

int32_t DeviceInputType(const KyInputDevice* device)
{
    const KyInputDeviceData* data = device ? device->GetData() : nullptr;
    return data ? data->GetInputType() : kInputTypeAny;
}

bool IsKeyboardOrMouse(int32_t inputType)
{
    return inputType == kInputTypeKeyboard || inputType == kInputTypeMouse;
}

bool IsAnyKeyboardOrMouse(int32_t inputType)
{
    return inputType == kInputTypeAny || IsKeyboardOrMouse(inputType);
}

bool IsAnyOrPad(int32_t inputType)
{
    return inputType == kInputTypeAny || inputType == kInputTypePad;
}

void Describe(KyInputOrigin* out, int32_t kind, intptr_t code)
{
    out->m_kind = kind;
    out->m_code = code;
}

void CopySteamOrigin(const KySteamInputOrigin& from, KyInputOrigin* out)
{
    out->m_kind = from.m_kind;
    out->m_controllerType = from.m_controllerType;
    out->m_code = from.m_value;
}
}  // namespace

KyDigitalBinding::~KyDigitalBinding()
{
    if (m_lastDevice != nullptr)
        m_lastDevice->GetDestructionListeners().Remove(&KyDigitalBinding::OnDeviceRemoved, this);
}

void KyDigitalBinding::Update(float, const KyInputDeviceData*, int32_t) {}

bool KyDigitalBinding::DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const
{
    return n == 0 && DescribeForInputType(inputType, out);
}

bool KyDigitalBinding::DescribeNthForDevice(const KyInputDevice* device, uint32_t n, KyInputOrigin* out) const
{
    return n == 0 && DescribeForDevice(device, out);
}

void KyDigitalBinding::SetLastDevice(KyInputDevice* device)
{
    // A held button names its device every frame: listening again would take
    // the listener out and put it back, a list node freed and made each frame.
    if (device == m_lastDevice)
        return;
    if (m_lastDevice != nullptr)
        m_lastDevice->GetDestructionListeners().Remove(&KyDigitalBinding::OnDeviceRemoved, this);
    m_lastDevice = device;
    if (device != nullptr)
        device->GetDestructionListeners().Add(&KyDigitalBinding::OnDeviceRemoved, this);
}

void KyDigitalBinding::OnDeviceRemoved(void* self, KyInputDevice* device)
{
    KyDigitalBinding* binding = static_cast<KyDigitalBinding*>(self);
    if (binding->m_lastDevice == device)
        binding->m_lastDevice = nullptr;
}

// Composite and Or

KyCompositeDigitalBinding::~KyCompositeDigitalBinding()
{
    for (KyDigitalBinding*& child : m_children)
    {
        delete child;
        child = nullptr;
    }
}

bool KyCompositeDigitalBinding::AddChild(KyDigitalBinding* child)
{
    for (int32_t i = 0; i < kMaxChildren; ++i)
    {
        if (m_children[i] == nullptr)
        {
            m_children[i] = child;
            m_childReads[i] = child != nullptr ? child->GetDataTypeRead() : nullptr;
            // A child may come in active: the next Reset clears it.
            m_updatedSinceReset |= 1u << i;
            return true;
        }
    }
    delete child;
    return false;
}

void KyCompositeDigitalBinding::Reset()
{
    const uint32_t updated = m_updatedSinceReset;
    m_updatedSinceReset = 0;
    for (int32_t i = 0; i < kMaxChildren && m_children[i] != nullptr; ++i)
    {
        if ((updated & (1u << i)) != 0)
            m_children[i]->Reset();
    }
}

void KyCompositeDigitalBinding::Update(float dt, const KyInputDeviceData* data, int32_t controllerType)
{
    const KyTypeRecord* type = data != nullptr ? data->GetType() : nullptr;
    for (int32_t i = 0; i < kMaxChildren && m_children[i] != nullptr; ++i)
    {
        const KyTypeRecord* reads = m_childReads[i];
        if (reads != nullptr && (type == nullptr || !type->IsKindOf(reads)))
            continue;
        m_updatedSinceReset |= 1u << i;
        m_children[i]->Update(dt, data, controllerType);
    }
}

bool KyCompositeDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        if (child->DescribeForInputType(inputType, out))
            return true;
    }
    return false;
}

bool KyCompositeDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        if (child->DescribeForDevice(device, out))
            return true;
    }
    return false;
}

bool KyOrDigitalBinding::IsActive() const
{
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        if (child->IsActive())
            return true;
    }
    return false;
}

bool KyOrDigitalBinding::DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const
{
    uint32_t running = 0;
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        KyInputOrigin origin = *out;
        for (uint32_t k = 0; child->DescribeNthForInputType(inputType, k, &origin); ++k, ++running)
        {
            if (running == n)
            {
                *out = origin;
                return true;
            }
        }
    }
    return false;
}

bool KyOrDigitalBinding::DescribeNthForDevice(const KyInputDevice* device, uint32_t n, KyInputOrigin* out) const
{
    uint32_t running = 0;
    for (KyDigitalBinding* child : m_children)
    {
        if (child == nullptr)
            break;
        KyInputOrigin origin = *out;
        for (uint32_t k = 0; child->DescribeNthForDevice(device, k, &origin); ++k, ++running)
        {
            if (running == n)
            {
                *out = origin;
                return true;
            }
        }
    }
    return false;
}

// Keyboard and mouse

const KyTypeRecord* KyKeyDigitalBinding::GetDataTypeRead() const { return KyKeyboardInputDeviceData::GetStaticType(); }

void KyKeyDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyKeyboardInputDeviceData* keyboard = DataAs<KyKeyboardInputDeviceData>(data);
    if (keyboard != nullptr && keyboard->IsKeyDown(static_cast<uint8_t>(m_key & 0xFFu)))
        m_active = true;
}

bool KyKeyDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyKeyboardOrMouse(inputType))
        return false;
    Describe(out, 2, m_key);
    return true;
}

bool KyKeyDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (!IsKeyboardOrMouse(DeviceInputType(device)))
        return false;
    Describe(out, 2, m_key);
    return true;
}

const KyTypeRecord* KyMouseButtonDigitalBinding::GetDataTypeRead() const { return KyMouseInputDeviceData::GetStaticType(); }

void KyMouseButtonDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyMouseInputDeviceData* mouse = DataAs<KyMouseInputDeviceData>(data);
    if (mouse != nullptr && m_live && mouse->IsButtonDown(m_button))
        m_active = true;
}

bool KyMouseButtonDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyKeyboardOrMouse(inputType))
        return false;
    Describe(out, 3, m_button);
    return true;
}

bool KyMouseButtonDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (!IsKeyboardOrMouse(DeviceInputType(device)))
        return false;
    Describe(out, 3, m_button);
    return true;
}

const KyTypeRecord* KyMouseWheelDigitalBinding::GetDataTypeRead() const { return KyMouseInputDeviceData::GetStaticType(); }

void KyMouseWheelDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyMouseInputDeviceData* mouse = DataAs<KyMouseInputDeviceData>(data);
    if (mouse != nullptr && static_cast<float>(m_direction) * mouse->GetWheel() > 0.0f)
        m_active = true;
}

bool KyMouseWheelDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyKeyboardOrMouse(inputType))
        return false;
    Describe(out, 4, m_direction);
    return true;
}

bool KyMouseWheelDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (!IsKeyboardOrMouse(DeviceInputType(device)))
        return false;
    Describe(out, 4, m_direction);
    return true;
}

// Pads

uint32_t KyPadButtonDigitalBinding::GetButton(int32_t) const { return m_button; }

const KyTypeRecord* KyPadButtonDigitalBinding::GetDataTypeRead() const { return KyGamePadInputDeviceData::GetStaticType(); }

void KyPadButtonDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t controllerType)
{
    const KyGamePadInputDeviceData* pad = DataAs<KyGamePadInputDeviceData>(data);
    if (pad != nullptr && (pad->m_buttons & GetButton(controllerType)) != 0)
        m_active = true;
}

bool KyPadButtonDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyOrPad(inputType))
        return false;
    Describe(out, 0, m_button);
    return true;
}

bool KyPadButtonDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (device == nullptr || DataAs<KyGamePadInputDeviceData>(device->GetData()) == nullptr)
        return false;
    Describe(out, 0, GetButton(device->GetControllerType()));
    return true;
}

uint32_t KyPadButtonRemapDigitalBinding::GetButton(int32_t controllerType) const
{
    return KyInputDeviceUtils::IsControllerTypeInMask(m_controllerTypeMask, controllerType) ? m_alternateButton
                                                                                              : m_button;
}

const KyTypeRecord* KyPadStickDigitalBinding::GetDataTypeRead() const { return KyGamePadInputDeviceData::GetStaticType(); }

void KyPadStickDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KyGamePadInputDeviceData* pad = DataAs<KyGamePadInputDeviceData>(data);
    if (pad == nullptr)
        return;
    const float axes[4] = {pad->m_leftX, pad->m_leftY, pad->m_rightX, pad->m_rightY};
    const int32_t index = m_stick * 2 + m_axis;
    if (index < 0 || index > 3)
        return;
    if (static_cast<float>(m_sign) * axes[index] >= 0.5f)
        m_active = true;
}

bool KyPadStickDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyOrPad(inputType))
        return false;
    Describe(out, 1, m_stick);
    return true;
}

bool KyPadStickDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    if (device == nullptr || DataAs<KyGamePadInputDeviceData>(device->GetData()) == nullptr)
        return false;
    Describe(out, 1, m_stick);
    return true;
}

// Steam Input

const KyTypeRecord* KySteamControllerDigitalBinding::GetDataTypeRead() const { return KySteamControllerInputDeviceData::GetStaticType(); }

void KySteamControllerDigitalBinding::Update(float, const KyInputDeviceData* data, int32_t)
{
    const KySteamControllerInputDeviceData* steam = DataAs<KySteamControllerInputDeviceData>(data);
    if (steam == nullptr)
        return;
    if (steam->IsDigitalActionDown(m_actionHash))
        m_active = true;
    for (uint32_t n = 0; n < 2; ++n)
    {
        m_origins[n].m_kind = -1;
        KySteamInputOrigin origin;
        if (steam->GetDigitalActionOrigin(m_actionHash, n, origin))
            CopySteamOrigin(origin, &m_origins[n]);
    }
}

bool KySteamControllerDigitalBinding::DescribeForInputType(int32_t inputType, KyInputOrigin* out) const
{
    if (!IsAnyOrPad(inputType))
        return false;
    *out = m_origins[0];
    return true;
}

bool KySteamControllerDigitalBinding::DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const
{
    const KySteamControllerInputDeviceData* steam =
        device ? DataAs<KySteamControllerInputDeviceData>(device->GetData()) : nullptr;
    if (steam == nullptr)
        return false;
    KySteamInputOrigin origin;
    if (!steam->GetDigitalActionOrigin(m_actionHash, 0, origin))
        return false;
    CopySteamOrigin(origin, out);
    return true;
}

bool KySteamControllerDigitalBinding::DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const
{
    if (!IsAnyOrPad(inputType) || n > 1)
        return false;
    *out = m_origins[n];
    return true;
}

bool KySteamControllerDigitalBinding::DescribeNthForDevice(const KyInputDevice* device, uint32_t n,
                                                           KyInputOrigin* out) const
{
    const KySteamControllerInputDeviceData* steam =
        device ? DataAs<KySteamControllerInputDeviceData>(device->GetData()) : nullptr;
    if (steam == nullptr || n > 1)
        return false;
    KySteamInputOrigin origin;
    if (!steam->GetDigitalActionOrigin(m_actionHash, n, origin))
        return false;
    *out = m_origins[n];
    return true;
}
