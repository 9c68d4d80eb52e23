/*
 * Reads one Steam Input controller as named actions and sends rumble and light colour back to it.
 * Poll asks Steam for the active action set, looks its id up in the schema and copies the state of
 * that set's actions into m_steamData, where readers find them by id. For digital actions it also
 * turns up to two bound origins into a pad button or a glyph image through DescribeOrigin. Polling
 * an action that has origins also reveals the controller's family, which replaces the initial
 * Steam type.
 */
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyTypeRecord.h"
#include "engine/input/steam/PlatformSteamControllerSchema.h"
#include "platform/input/PlatformSteamInput.h"

KY_DEFINE_TYPE_RECORD(KySteamControllerInputDeviceData, KyInputDeviceData::GetStaticType())
KY_DEFINE_TYPE_RECORD(PlatformSteamControllerInputDevice, KyInputDevice::GetStaticType())

namespace
{
// The family column of the origin table takes the controller's own family.
constexpr int32_t kDeviceFamily = -2;

struct OriginRow
{
    uint16_t m_button;
    // Either a controller type that is passed on as it stands, or kDeviceFamily.
    int32_t m_type;
    // Entries left out of a row's braces are zero, which is what lets a short list end early.
    int16_t m_origins[4];
};

// Steam Input origin numbers per pad button and family; 0 ends a list.
constexpr OriginRow kOriginTable[] = {
    {kPadButtonFaceBottom, 6, {1}}, {kPadButtonFaceBottom, 4, {50}}, {kPadButtonFaceBottom, 1, {114}},
    {kPadButtonFaceBottom, 5, {258}}, {kPadButtonFaceBottom, kDeviceFamily, {153, 193}},
    {kPadButtonFaceRight, 6, {2}}, {kPadButtonFaceRight, 4, {51}}, {kPadButtonFaceRight, 1, {115}},
    {kPadButtonFaceRight, 5, {259}}, {kPadButtonFaceRight, kDeviceFamily, {154, 192}},
    {kPadButtonFaceLeft, 6, {3}}, {kPadButtonFaceLeft, 4, {53}}, {kPadButtonFaceLeft, 1, {116}},
    {kPadButtonFaceLeft, 5, {261}}, {kPadButtonFaceLeft, kDeviceFamily, {155, 195}},
    {kPadButtonFaceTop, 6, {4}}, {kPadButtonFaceTop, 4, {52}}, {kPadButtonFaceTop, 1, {117}},
    {kPadButtonFaceTop, 5, {260}}, {kPadButtonFaceTop, kDeviceFamily, {156, 194}},
    {kPadButtonLeftBumper, 6, {5}}, {kPadButtonLeftBumper, 4, {54}}, {kPadButtonLeftBumper, 1, {118}},
    {kPadButtonLeftBumper, 5, {262}}, {kPadButtonLeftBumper, kDeviceFamily, {157, 196}},
    {kPadButtonRightBumper, 6, {6}}, {kPadButtonRightBumper, 4, {55}}, {kPadButtonRightBumper, 1, {119}},
    {kPadButtonRightBumper, 5, {263}}, {kPadButtonRightBumper, kDeviceFamily, {158, 197}},
    {kPadButtonStart, 6, {9}}, {kPadButtonStart, 4, {56}}, {kPadButtonStart, 1, {120}},
    {kPadButtonStart, 5, {264}}, {kPadButtonStart, kDeviceFamily, {159, 198}},
    {kPadButtonBack, 6, {10}}, {kPadButtonBack, 4, {57}}, {kPadButtonBack, 1, {121}},
    {kPadButtonBack, 5, {265}}, {kPadButtonBack, kDeviceFamily, {160, 199}},
    {kPadButtonLeftTrigger, 6, {25, 26}}, {kPadButtonLeftTrigger, 4, {79, 80}}, {kPadButtonLeftTrigger, 1, {122, 123}},
    {kPadButtonLeftTrigger, 5, {288, 289}}, {kPadButtonLeftTrigger, kDeviceFamily, {161, 162, 201, 202}},
    {kPadButtonRightTrigger, 6, {27, 28}}, {kPadButtonRightTrigger, 4, {81, 82}}, {kPadButtonRightTrigger, 1, {124, 125}},
    {kPadButtonRightTrigger, 5, {290, 291}}, {kPadButtonRightTrigger, kDeviceFamily, {163, 164, 203, 204}},
    {kPadButtonLeftStick, 6, {30}}, {kPadButtonLeftStick, 4, {84}}, {kPadButtonLeftStick, 1, {127}},
    {kPadButtonLeftStick, 5, {293}}, {kPadButtonLeftStick, kDeviceFamily, {166, 206}},
    {kPadButtonRightStick, 4, {90}}, {kPadButtonRightStick, 1, {133}},
    {kPadButtonRightStick, 5, {299}}, {kPadButtonRightStick, kDeviceFamily, {172, 212}},
    {kPadButtonUp, 6, {14, 31}}, {kPadButtonUp, 4, {85, 95}}, {kPadButtonUp, 1, {128, 138}},
    {kPadButtonUp, 5, {294, 304}}, {kPadButtonUp, kDeviceFamily, {167, 177, 207, 217}},
    {kPadButtonDown, 6, {15, 32}}, {kPadButtonDown, 4, {86, 96}}, {kPadButtonDown, 1, {129, 139}},
    {kPadButtonDown, 5, {295, 305}}, {kPadButtonDown, kDeviceFamily, {168, 178, 208, 218}},
    {kPadButtonLeft, 6, {16, 33}}, {kPadButtonLeft, 4, {87, 97}}, {kPadButtonLeft, 1, {130, 140}},
    {kPadButtonLeft, 5, {296, 306}}, {kPadButtonLeft, kDeviceFamily, {169, 179, 209, 219}},
    {kPadButtonRight, 6, {17, 34}}, {kPadButtonRight, 4, {88, 98}}, {kPadButtonRight, 1, {131, 141}},
    {kPadButtonRight, 5, {297, 307}}, {kPadButtonRight, kDeviceFamily, {170, 180, 210, 220}},
};

// Scales to the full 16-bit range with rounding: a clamped strength of 0.5 is 32767.5 and becomes
// 32768. Without the clamp, a result above 65535 would wrap in the cast.
uint16_t ToMotor(float strength)
{
    return uint16_t(std::lround(double(KyClampRumbleStrength(strength)) * 65535.0));
}
}  // namespace

// An id with no entry reads as up, which covers unknown ids, actions of inactive sets and every
// action after a clearing Poll.
bool KySteamControllerInputDeviceData::IsDigitalActionDown(uint32_t id) const
{
    auto it = m_digital.find(id);
    return it != m_digital.end() && it->second;
}

// An id that was never set reads as 0, 0; otherwise the last stored value is returned, even if its
// action set is no longer active.
KySteamControllerInputDeviceData::Analog KySteamControllerInputDeviceData::GetAnalogAction(uint32_t id) const
{
    auto it = m_analog.find(id);
    return it == m_analog.end() ? Analog() : it->second;
}

// Index 0 is the first binding and 1 the second. On false, out is left untouched, so check the
// result before reading it.
bool KySteamControllerInputDeviceData::GetDigitalActionOrigin(uint32_t id, uint32_t index, KySteamInputOrigin& out) const
{
    if (index >= 2)
        return false;
    auto it = m_origins.find(id);
    if (it == m_origins.end() || it->second[index].m_kind == -1)
        return false;
    out = it->second[index];
    return true;
}

void KySteamControllerInputDeviceData::SetDigitalAction(uint32_t id, bool state, const KySteamInputOrigin& first,
                                                        const KySteamInputOrigin& second)
{
    m_digital[id] = state;
    // Both origins are overwritten together, so a binding that is gone at the next Poll is
    // replaced by kind -1.
    m_origins[id] = {first, second};
}

// The schema is kept by pointer and must outlive the device. It may be null, in which case no
// action set is activated and Poll reads no actions.
PlatformSteamControllerInputDevice::PlatformSteamControllerInputDevice(uint64_t controller,
                                                                       const PlatformSteamControllerSchema* schema)
    : m_controller(controller), m_schema(schema)
{
    SetConnected(true);
    // A starting value until Poll meets an action with an origin and learns the family.
    m_controllerType = kControllerTypeSteam;
    // m_data points into this object, so a memberwise copy of a device would still refer to the
    // source's data.
    m_data = &m_steamData;
    if (m_schema != nullptr && m_schema->GetDefaultActionSet() != PlatformSteamControllerSchema::kInvalidId)
        ActivateActionSet(m_schema->GetDefaultActionSet());
}

// Numbers without a case, such as 6, 7 and 11, give kControllerTypeInvalid, and Poll then keeps
// the type it already had.
int32_t PlatformSteamControllerInputDevice::ControllerTypeFromInputType(int32_t inputType)
{
    switch (inputType)
    {
    case 1: return kControllerTypeSteam;
    case 2: return kControllerTypeXbox360;
    case 3: return kControllerTypeXboxOne;
    case 4: return kControllerTypeGeneric;
    case 5: return kControllerTypePS4;
    case 8: return kControllerTypeNxJoyDual;
    case 9: return kControllerTypeNxJoyLeft;
    case 10: return kControllerTypeNxFull;
    case 12: return kControllerTypePS3;
    case 13: return kControllerTypePS5;
    default: return kControllerTypeInvalid;
    }
}

// Looks the origin up in kOriginTable and falls back to a glyph image. Origin 50 gives
// kPadButtonFaceBottom with type 4 whatever the input type; origin 193 with input type 10 gives
// the same button with kControllerTypeNxFull.
KySteamInputOrigin PlatformSteamControllerInputDevice::DescribeOrigin(int32_t inputType, int32_t origin)
{
    KySteamInputOrigin description;
    if (origin == 0)
        return description;
    for (const OriginRow& row : kOriginTable)
    {
        for (int16_t candidate : row.m_origins)
        {
            if (candidate == 0)
                break;
            if (candidate != origin)
                continue;
            description.m_kind = 0;
            description.m_controllerType = row.m_type == kDeviceFamily ? ControllerTypeFromInputType(inputType) : row.m_type;
            description.m_value = row.m_button;
            return description;
        }
    }
    // No row matched, so the value becomes the path pointer itself, not a copy of the text.
    // Without Steam the pointer is null while the kind is still 5, and the controller type stays
    // -1.
    description.m_kind = 5;
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    const char* path = steam ? steam->GetGlyphPNGForActionOrigin(origin, 0, 2) : nullptr;
    description.m_value = reinterpret_cast<intptr_t>(path);
    return description;
}

// The id is remembered even if nothing is sent: an unknown id or a null schema gives handle 0, and
// Steam is then not called.
void PlatformSteamControllerInputDevice::ActivateActionSet(uint32_t id)
{
    m_actionSetId = id;
    const uint64_t handle = m_schema ? m_schema->GetActionSetHandle(id) : 0;
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (handle != 0 && steam != nullptr)
        steam->ActivateActionSet(m_controller, handle);
}

void PlatformSteamControllerInputDevice::Poll(bool clear)
{
    // Cleared before the early return, so a clearing Poll or a missing Steam leaves no button held
    // down.
    m_steamData.ClearFrameState();
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (clear || steam == nullptr || m_schema == nullptr)
        return;
    // Steam's own answer counts here, not m_actionSetId, so a set that was switched elsewhere is
    // followed too.
    const uint64_t setHandle = steam->GetCurrentActionSet(m_controller);
    const uint32_t setId = m_schema->FindActionSetId(setHandle);
    m_steamData.SetActionSet(setId);
    for (const auto& [id, action] : m_schema->GetDigitalActions())
    {
        // Skips actions of other sets and those with no Steam handle. Their digital state stays
        // cleared, while their analog values and origins keep what an earlier Poll stored.
        if (action.m_handle == 0 || action.m_actionSetId != setId)
            continue;
        const bool state = steam->GetDigitalActionData(m_controller, action.m_handle);
        int32_t origins[IPlatformSteamInput::kMaxOrigins] = {};
        const int32_t count = std::min(steam->GetDigitalActionOrigins(m_controller, setHandle, action.m_handle, origins),
                                       IPlatformSteamInput::kMaxOrigins);
        KySteamInputOrigin described[2];
        // With no origins both descriptions stay at kind -1, and storing them wipes older
        // bindings.
        if (count > 0)
        {
            const int32_t inputType = steam->GetInputTypeForHandle(m_controller);
            const int32_t family = ControllerTypeFromInputType(inputType);
            // An input type without a known family must not overwrite one found earlier.
            if (family != kControllerTypeInvalid && family != m_controllerType)
                m_controllerType = family;
            // Two origins are stored per action, so of three bindings the third is dropped.
            for (int32_t i = 0; i < std::min(count, 2); ++i)
                described[i] = DescribeOrigin(inputType, origins[i]);
        }
        m_steamData.SetDigitalAction(id, state, described[0], described[1]);
    }
    for (const auto& [id, action] : m_schema->GetAnalogActions())
    {
        if (action.m_handle == 0 || action.m_actionSetId != setId)
            continue;
        // Starting from zero stores a centred value if the call writes nothing.
        float x = 0.0f, y = 0.0f;
        steam->GetAnalogActionData(m_controller, action.m_handle, x, y);
        m_steamData.SetAnalogAction(id, x, y);
    }
}

// While the stored type is still the starting one, Steam is asked directly, so callers can get the
// family before Poll has found an origin. This path can return kControllerTypeInvalid.
int32_t PlatformSteamControllerInputDevice::GetControllerType() const
{
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (m_controllerType == kControllerTypeSteam && steam != nullptr)
        return ControllerTypeFromInputType(steam->GetInputTypeForHandle(m_controller));
    return m_controllerType;
}

void PlatformSteamControllerInputDevice::SetRumble(const KyRumbleRequest& request)
{
    if (IPlatformSteamInput* steam = PlatformSteamInput::Get())
        steam->TriggerVibrationExtended(m_controller, ToMotor(request.m_slow), ToMotor(request.m_fast),
                                        ToMotor(request.m_left), ToMotor(request.m_right));
}

void PlatformSteamControllerInputDevice::SetLight(uint32_t colour)
{
    // 0xFF8040 is sent as 255, 128, 64; each cast keeps the low eight bits, so the top byte of
    // colour is ignored.
    if (IPlatformSteamInput* steam = PlatformSteamInput::Get())
        steam->SetLEDColor(m_controller, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0);
}

KyStringFixed<64> PlatformSteamControllerInputDevice::GetName() const
{
    // Uses the stored type, so the name can change after the Poll that learns the family.
    KyStringFixed<64> name(KyInputDeviceUtils::GetControllerTypeName(m_controllerType));
    name.Append(" (Steam)");
    return name;
}

// False means either that no request was made, for a zero handle or without Steam, or that Steam
// itself answered false.
bool PlatformSteamControllerInputDevice::ShowBindingPanel()
{
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (m_controller == 0 || steam == nullptr)
        return false;
    return steam->ShowBindingPanel(m_controller);
}
