/*
 * Answers questions about connected devices and supplies names for actions and keys. The counting
 * functions classify a device by the data it carries, through InputTypeOf. The key names go
 * through a replaceable text lookup: SetTextLookup installs it, SetupKeyNames resolves the texts
 * and hands them to the device manager, and GetKeyNameTextKey lists the keys involved. Texts are
 * resolved while SetupKeyNames runs, so the lookup has to be installed first, and a later change
 * of lookup needs another run.
 */
#include "engine/input/KyInputUtils.h"

#include <cstdio>

#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/steam/PlatformSteamControllerSchema.h"

namespace
{
const char* PassThrough(const char* key) { return key; }
// Never null, because SetTextLookup swaps a null for PassThrough; Text calls it unchecked.
KyInputUtils::TextLookup s_textLookup = &PassThrough;

int32_t InputTypeOf(const KyInputDevice* device)
{
    const KyInputDeviceData* data = device ? device->GetData() : nullptr;
    // A missing device and a device without data both come out as type 0, so a count for type 0
    // includes them.
    return data ? data->GetInputType() : kInputTypeAny;
}

const char* Text(const char* key)
{
    const char* text = s_textLookup(key);
    // An unknown key becomes an empty string, so the formatting and naming code below never
    // receives null.
    return text ? text : "";
}

// The keys whose names come from the dictionary, by virtual-key code.
struct Named
{
    uint32_t m_key;
    const char* m_textKey;
};
// The order here is the order in which GetKeyNameTextKey hands out the text keys.
constexpr Named kNamedKeys[] = {
    {0x20, "ksiSpaceKey"},        {0x08, "ksiBackspaceKey"},    {0x09, "ksiTabKey"},
    {0x14, "ksiCapsLockKey"},     {0xA0, "ksiLeftShiftKey"},    {0xA1, "ksiRightShiftKey"},
    {0xA2, "ksiLeftControlKey"},  {0xA3, "ksiRightControlKey"}, {0xA4, "ksiLeftAltKey"},
    {0xA5, "ksiRightAltKey"},     {0x90, "ksiNumLockKey"},      {0x91, "ksiScrollLockKey"},
    {0x2C, "ksiPrintScreenKey"},  {0x13, "ksiPauseKey"},        {0x0D, "ksiEnterKey"},
    {0x1B, "ksiEscapeKey"},       {0x2D, "ksiInsertKey"},       {0x2E, "ksiDeleteKey"},
    {0x24, "ksiHomeKey"},         {0x23, "ksiEndKey"},          {0x21, "ksiPageUpKey"},
    {0x22, "ksiPageDownKey"},     {0x26, "ksiUpArrowKey"},      {0x28, "ksiDownArrowKey"},
    {0x25, "ksiLeftArrowKey"},    {0x27, "ksiRightArrowKey"}};
constexpr int32_t kNamedKeyCount = int32_t(sizeof(kNamedKeys) / sizeof(kNamedKeys[0]));
// The number pad's keys are this prefix and the digit or sign.
constexpr const char* kNumberPadPrefix = "ksiNumberPadPrefix";
}  // namespace

bool KyInputUtils::AreInputTypesCompatible(int32_t deviceInputType, int32_t wantedInputType)
{
    if (deviceInputType == wantedInputType || deviceInputType == kInputTypeAny || wantedInputType == kInputTypeAny)
        return true;
    // Keyboard and mouse stand in for each other in both directions, while a pad matches neither:
    // 2 with 3 is true, 1 with 2 is false.
    return (deviceInputType == kInputTypeKeyboard && wantedInputType == kInputTypeMouse) ||
           (deviceInputType == kInputTypeMouse && wantedInputType == kInputTypeKeyboard);
}

int32_t KyInputUtils::CountUserDevicesOfInputType(const KyGameUserManagerBase* users, int32_t inputType)
{
    if (users == nullptr || PlatformInputDeviceManager::GetInstance() == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        // Empty user slots and users without a platform user contribute no devices.
        if (user == nullptr || !user->HasPlatformUser())
            continue;
        for (int32_t d = 0; d < user->GetNumInputDevices(); ++d)
        {
            if (InputTypeOf(user->GetInputDevice(d)) == inputType)
                ++count;
        }
    }
    return count;
}

int32_t KyInputUtils::CountConnectedGamePads()
{
    PlatformInputDeviceManager* manager = PlatformInputDeviceManager::GetInstance();
    if (manager == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < manager->GetDeviceCount(); ++i)
    {
        const KyInputDevice* device = manager->GetDevice(i);
        if (device != nullptr && device->IsConnected() && InputTypeOf(device) == kInputTypePad)
            ++count;
    }
    return count;
}

void KyInputUtils::BuildSteamInputSchema(PlatformSteamControllerSchema& schema)
{
    static const char* const kMenuActions[] = {
        "MenuUp",          "MenuDown",         "MenuLeft",   "MenuRight",    "MenuSelect",
        "MenuBack",        "MenuStart",        "MenuLeftBumper", "MenuRightBumper", "MenuLeftTrigger",
        "MenuRightTrigger", "MenuRPadUp",      "MenuRPadRight", "MenuRPadLeft", "Pause"};
    static const char* const kGameActions[] = {"MoveUp", "MoveDown",  "MoveLeft",  "MoveRight",
                                               "Jump",   "Shoot",     "AutoShoot", "Dodge",
                                               "Grenade", "ReloadGun", "MenuTextChat", "MenuPushToTalk"};
    // Menu and game actions share this one set, so it is registered once, ahead of all of them.
    schema.RegisterActionSet("GameControls");
    for (const char* name : kMenuActions)
        schema.RegisterDigitalAction(name);
    schema.RegisterAnalogAction("MenuRightAnalog");
    for (const char* name : kGameActions)
        schema.RegisterDigitalAction(name);
}

void KyInputUtils::DefineSteamInputActions()
{
    PlatformSteamControllerSchema schema;
    BuildSteamInputSchema(schema);
    // Needs the device manager to exist by the time of the call.
    PlatformInputDeviceManager::GetInstance()->SetSteamInputSchema(schema);
}

// The extra one is the number pad prefix, which has no row in the table.
int32_t KyInputUtils::GetKeyNameTextKeyCount() { return kNamedKeyCount + 1; }

const char* KyInputUtils::GetKeyNameTextKey(int32_t index)
{
    // The index equal to the table's size is valid and yields the prefix: with 26 rows, 0 to 25
    // are named keys, 26 is the prefix and 27 gives null.
    if (index < 0 || index > kNamedKeyCount)
        return nullptr;
    return index < kNamedKeyCount ? kNamedKeys[index].m_textKey : kNumberPadPrefix;
}

void KyInputUtils::SetTextLookup(TextLookup lookup) { s_textLookup = lookup ? lookup : &PassThrough; }

void KyInputUtils::SetupKeyNames()
{
    // The manager must already exist here as well, since every name is stored through it.
    PlatformInputDeviceManager* manager = PlatformInputDeviceManager::GetInstance();
    char text[64];
    // The virtual-key codes of digits and letters equal their ASCII codes, so 0x37 becomes "7"
    // and, in the next loop, 0x41 becomes "A".
    for (uint32_t key = 0x30; key <= 0x39; ++key)
    {
        text[0] = char('0' + (key - 0x30));
        text[1] = '\0';
        manager->SetKeyName(key, text);
    }
    for (uint32_t key = 0x41; key <= 0x5A; ++key)
    {
        text[0] = char('A' + (key - 0x41));
        text[1] = '\0';
        manager->SetKeyName(key, text);
    }
    manager->SetKeyName(0xC0, "~");
    manager->SetKeyName(0xDC, "\\");

    for (const Named& named : kNamedKeys)
        manager->SetKeyName(named.m_key, Text(named.m_textKey));

    char prefix[48];
    // The copy keeps the prefix independent of later lookups, such as the one for the enter text
    // below. It is cut to 47 characters, which leaves room in text for a space and a digit or
    // sign.
    std::snprintf(prefix, sizeof(prefix), "%s", Text(kNumberPadPrefix));
    for (uint32_t digit = 0; digit <= 9; ++digit)
    {
        // With the pass-through lookup, digit 7 names key 0x67 "ksiNumberPadPrefix 7".
        std::snprintf(text, sizeof(text), "%s %u", prefix, digit);
        manager->SetKeyName(0x60 + digit, text);
    }
    const struct
    {
        uint32_t m_key;
        const char* m_symbol;
    } kOperators[] = {{0x6B, "+"}, {0x6D, "-"}, {0x6A, "*"}, {0x6F, "/"}};
    for (const auto& op : kOperators)
    {
        std::snprintf(text, sizeof(text), "%s %s", prefix, op.m_symbol);
        manager->SetKeyName(op.m_key, text);
    }
    // Reuses the main enter key's text behind the prefix, so 0x6C and 0x0D get distinct names. An
    // overlong result is truncated to the buffer.
    std::snprintf(text, sizeof(text), "%s %s", prefix, Text("ksiEnterKey"));
    manager->SetKeyName(0x6C, text);
}
