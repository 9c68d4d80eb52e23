// The user preferences record in XML: its sections, the key bindings, the
// global user preferences document and the save-slot document.
#include <cstddef>
#include <cstring>
#include <tinyxml2.h>

#include "engine/core/KyEngineXMLParsingUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/resource/KyGamePreferencesManager.h"

namespace
{
namespace Xml = KyEngineXMLParsingUtils;

// Names the storage type behind a setting. ReadParam and WriteParam trust it when they access the
// field: kFloat means float, kInt int32_t, kFlag a uint8_t holding 0 or 1, and kSubtitles a
// uint32_t that is stored in the XML as a word.
enum class ParamKind
{
    kFloat,
    kFlag,
    kInt,
    kSubtitles,
};

// Ties a section and param name to one field of the record, so a single reader and a single writer
// serve every setting. A new plain setting needs only a row in kUserParams, provided its section
// is listed in kSectionOrder and handled by ParsePreferences.
struct UserParam
{
    const char* section;
    const char* name;
    ParamKind kind;
    // Counted in bytes from the start of KyGamePreferences, also for nested fields: the row for
    // m_controls.m_rumble holds the offset of m_controls plus that of m_rumble inside it.
    size_t offset;
};

// The kind must match the declared type of the field, because offsetof drops the type and nothing
// later checks it.
#define KY_PREF(section, name, kind, field) {section, name, ParamKind::kind, offsetof(KyGamePreferences, field)}

// Every setting of the record in the order it is written; readers accept any order.
const UserParam kUserParams[] = {
    KY_PREF("game", "textscrollspeed", kFloat, m_textScrollSpeed),
    KY_PREF("game", "gore", kFlag, m_gore),
    KY_PREF("game", "stationarymount", kFlag, m_stationaryMount),
    KY_PREF("game", "subtitles", kSubtitles, m_subtitles),
    KY_PREF("game", "lockcursortowindow", kFlag, m_lockCursorToWindow),
    KY_PREF("game", "usemovingplayerhud", kFlag, m_useMovingPlayerHud),
    KY_PREF("game", "enabledamagenumbers", kFlag, m_enableDamageNumbers),
    KY_PREF("game", "glowignoreszoom", kFlag, m_glowIgnoresZoom),
    KY_PREF("display", "viewportadjustpadleft", kFloat, m_viewportAdjustPadLeft),
    KY_PREF("display", "viewportadjustpadtop", kFloat, m_viewportAdjustPadTop),
    KY_PREF("display", "viewportadjustpadright", kFloat, m_viewportAdjustPadRight),
    KY_PREF("display", "viewportadjustpadbottom", kFloat, m_viewportAdjustPadBottom),
    KY_PREF("display", "pixelation", kFloat, m_pixelation),
    KY_PREF("controls", "gamepadconfig", kInt, m_controls.m_padLayout),
    KY_PREF("controls", "rumble", kFlag, m_controls.m_rumble),
    KY_PREF("controls", "allowautoshoot", kFlag, m_controls.m_allowAutoShoot),
    KY_PREF("audio", "sfxvolume", kFloat, m_sfxVolume),
    KY_PREF("audio", "musicvolume", kFloat, m_musicVolume),
    KY_PREF("audio", "dialogvolume", kFloat, m_dialogVolume),
    KY_PREF("audio", "narratorvolume", kFloat, m_narratorVolume),
    KY_PREF("audio", "uivolume", kFloat, m_uiVolume),
    KY_PREF("audio", "videovolume", kFloat, m_videoVolume),
    KY_PREF("audio", "mutewhenoutoffocus", kFlag, m_muteWhenOutOfFocus),
    KY_PREF("audio", "streamfriendlymusic", kFlag, m_streamFriendlyMusic),
    KY_PREF("audio", "hidejoincode", kFlag, m_hideJoinCode),
    KY_PREF("chat", "voicechatenabled", kFlag, m_voiceChatEnabled),
    KY_PREF("chat", "voicechatvolume", kFloat, m_voiceChatVolume),
    KY_PREF("chat", "pushtotalk", kFlag, m_pushToTalk),
    KY_PREF("chat", "textchatenabled", kFlag, m_textChatEnabled),
    KY_PREF("chat", "textallplayerchatenabled", kFlag, m_textAllPlayerChatEnabled),
    KY_PREF("misc", "enableskiptutorialprompt", kFlag, m_enableSkipTutorialPrompt),
    KY_PREF("misc", "enablebeta1survey", kFlag, m_enableBeta1Survey),
    KY_PREF("misc", "enablebeta2survey", kFlag, m_enableBeta2Survey),
    KY_PREF("misc", "enablebeta3survey", kFlag, m_enableBeta3Survey),
    KY_PREF("misc", "enablebeta4survey", kFlag, m_enableBeta4Survey),
    KY_PREF("misc", "enableonlinebeta8survey", kFlag, m_enableOnlineBeta8Survey),
};

#undef KY_PREF

// Sections are written in this order. A kUserParams row whose section is absent here would be read
// but never written. No row belongs to "network", so it is written as an empty element, and
// ParsePreferences does not look for it.
const char* const kSectionOrder[] = {"game", "display", "controls", "audio", "chat", "misc", "network"};

// The caller picks T from the row's ParamKind. A wrong T would read or overwrite neighbouring
// bytes without any error.
template <class T>
T& Field(KyGamePreferences* record, size_t offset)
{
    // The cast to char* makes the offset count bytes rather than whole records.
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(record) + offset);
}

// Const twin of the accessor above, used while writing, when the record must not change.
template <class T>
const T& Field(const KyGamePreferences* record, size_t offset)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(record) + offset);
}

// Inverse of the word matching in ReadParam, so both places must use the same words. Values
// outside the two cases become "none", which ReadParam maps back to kSubtitlesNone because it
// matches neither of its words.
const char* SubtitlesText(uint32_t value)
{
    switch (value)
    {
    case KyGamePreferences::kSubtitlesOn:
        return "subtitles";
    case KyGamePreferences::kSubtitlesClosedCaptions:
        return "closedcaption";
    default:
        return "none";
    }
}

// Converts one param by the kind of its row. For flags and subtitles, a value that cannot be
// extracted leaves the field as it was, so earlier contents of the record act as defaults.
void ReadParam(const UserParam& def, const tinyxml2::XMLElement* param, KyGamePreferences* record)
{
    switch (def.kind)
    {
    case ParamKind::kFloat:
        Xml::ExtractParamData(Field<float>(record, def.offset), param, true);
        break;
    case ParamKind::kInt:
        Xml::ExtractParamData(Field<int32_t>(record, def.offset), param, true);
        break;
    case ParamKind::kFlag:
    {
        // Extracted into a real bool first, since the field is a byte: the record then receives
        // exactly 0 or 1, and only after a successful extraction.
        bool value = false;
        if (Xml::ExtractParamData(value, param, true))
            Field<uint8_t>(record, def.offset) = value ? 1 : 0;
        break;
    }
    case ParamKind::kSubtitles:
    {
        // Exact words only; anything else means no subtitles.
        KyStringFixed<64> text;
        // An unreadable param keeps the old subtitle mode, whereas a readable but unknown word
        // goes on and resets it to none.
        if (!Xml::ExtractParamData(text, param, true))
            break;
        uint32_t value = KyGamePreferences::kSubtitlesNone;
        if (text.EqualsCString("subtitles"))
            value = KyGamePreferences::kSubtitlesOn;
        else if (text.EqualsCString("closedcaption"))
            value = KyGamePreferences::kSubtitlesClosedCaptions;
        Field<uint32_t>(record, def.offset) = value;
        break;
    }
    }
}

// Reads the params of one section that the record knows; others are ignored.
void ReadSection(const char* section, const tinyxml2::XMLElement* element, KyGamePreferences* record)
{
    // Lets the public section readers accept a null element and leave the record alone. The record
    // itself is not checked here.
    if (element == nullptr)
        return;
    // Visits only direct "param" children, so the "bindings" element inside "controls" is passed
    // over and left to ParseKeyBindings. If a setting appears twice, the later readable one wins.
    for (const tinyxml2::XMLElement* param = element->FirstChildElement("param"); param;
         param = param->NextSiblingElement("param"))
    {
        KyHash type;
        if (!Xml::ExtractParamType(type, param))
            continue;
        for (const UserParam& def : kUserParams)
        {
            // The param type arrives as a hash, so the row's name is hashed for the comparison.
            // The section must match too: a "rumble" param found under "audio" changes nothing.
            if (std::strcmp(def.section, section) == 0 && KyHash(def.name) == type)
            {
                ReadParam(def, param, record);
                // Ends the search through the rows, not the walk over the params.
                break;
            }
        }
    }
}

// True when the param element was created. The callers combine the results, so one failure does
// not keep the remaining settings from being written.
bool WriteParam(const UserParam& def, tinyxml2::XMLElement* section, const KyGamePreferences* record)
{
    switch (def.kind)
    {
    case ParamKind::kFloat:
        return Xml::WriteParamValue(section, def.name, Field<float>(record, def.offset)) != nullptr;
    case ParamKind::kInt:
        return Xml::WriteParamValue(section, def.name, Field<int32_t>(record, def.offset)) != nullptr;
    case ParamKind::kFlag:
        // The comparison passes a bool to the writer instead of a number, matching the bool that
        // ReadParam extracts; a nonzero byte counts as set.
        return Xml::WriteParamValue(section, def.name, Field<uint8_t>(record, def.offset) != 0) != nullptr;
    case ParamKind::kSubtitles:
        return Xml::WriteParamValue(section, def.name, SubtitlesText(Field<uint32_t>(record, def.offset))) != nullptr;
    }
    return false;
}

// A tinyxml2 document that takes text of a given length with its terminator.
bool CheckText(const char* text, int32_t length)
{
    // The length includes the terminator: "ab" comes with length 3 and text[2] must be '\0'.
    // Length 1, the empty string, passes here, but the parser then gets zero bytes and reports an
    // empty document.
    return text != nullptr && length >= 1 && text[length - 1] == '\0';
}
}  // namespace

// A null element changes nothing, since ReadSection returns at once.
void KyGamePreferencesManager::ReadGamePreferences(const tinyxml2::XMLElement* element, KyGamePreferences* record)
{
    ReadSection("game", element, record);
}

void KyGamePreferencesManager::ReadUserAudioPreferences(const tinyxml2::XMLElement* element,
                                                        KyGamePreferences* record)
{
    ReadSection("audio", element, record);
}

// Fills the record section by section and returns true only if all six sections are present. A
// missing section does not stop the others, and its fields keep the values they had. Settings
// missing inside a present section do not affect the result.
bool KyGamePreferencesManager::ParsePreferences(const tinyxml2::XMLElement* element, KyGamePreferences* record)
{
    static const char* const kFunction = "KyGamePreferencesManager::ParsePreferences";
    if (element == nullptr || record == nullptr)
        return false;
    bool complete = true;

    if (const tinyxml2::XMLElement* game = element->FirstChildElement("game"))
        ReadGamePreferences(game, record);
    else
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Missing game preferences in user profile");
        complete = false;
    }

    if (const tinyxml2::XMLElement* display = element->FirstChildElement("display"))
        ReadSection("display", display, record);
    else
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Missing display preferences in user profile");
        complete = false;
    }

    if (const tinyxml2::XMLElement* audio = element->FirstChildElement("audio"))
        ReadUserAudioPreferences(audio, record);
    else
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Missing audio preferences in user profile");
        complete = false;
    }

    if (const tinyxml2::XMLElement* controls = element->FirstChildElement("controls"))
    {
        // Plain settings come first, then the bindings, and conflicts are resolved last, so that
        // ResolveControlConflicts works on the record with both already loaded. A missing
        // "bindings" element is no error and leaves the rows as they are.
        ReadSection("controls", controls, record);
        if (const tinyxml2::XMLElement* bindings = controls->FirstChildElement("bindings"))
            ParseKeyBindings(bindings, record);
        record->ResolveControlConflicts();
    }
    else
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Missing control preferences in user profile");
        complete = false;
    }

    if (const tinyxml2::XMLElement* chat = element->FirstChildElement("chat"))
        ReadSection("chat", chat, record);
    else
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Missing chat preferences in user profile");
        complete = false;
    }

    // A missing "misc" section gets no message of its own, but still makes the result false, which
    // LoadUserPreferences logs.
    if (const tinyxml2::XMLElement* misc = element->FirstChildElement("misc"))
        ReadSection("misc", misc, record);
    else
        complete = false;
    return complete;
}

// Overlays the stored bindings on the rows the record already has. Actions the file does not
// mention keep their current slots, so the table must hold its rows before this runs.
void KyGamePreferencesManager::ParseKeyBindings(const tinyxml2::XMLElement* bindings, KyGamePreferences* record)
{
    static const char* const kFunction = "KyGamePreferencesManager::ParseKeyBindings";
    if (bindings == nullptr || record == nullptr)
        return;
    for (const tinyxml2::XMLElement* binding = bindings->FirstChildElement("binding"); binding;
         binding = binding->NextSiblingElement("binding"))
    {
        // The attribute carries the number that WriteControlPreferences took from m_actionHash. A
        // binding without a readable one is skipped, and the rest still load.
        uint32_t action = 0;
        if (!Xml::ExtractParamData(action, binding, "action", false))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Error parsing binding action");
            continue;
        }
        // Only rows of the record's own table can be rebound; the file adds none.
        KyControlBindingRow* row = record->m_controls.FindRowForAction(action);
        if (row == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Tried to set binding for unregistered action");
            continue;
        }
        // The position of a param selects its slot. With "key", "none", "mousebutton", slot 0 gets
        // the key, slot 1 is cleared and slot 2 gets the button. A fourth param is ignored.
        int32_t index = 0;
        for (const tinyxml2::XMLElement* param = binding->FirstChildElement("param"); param && index < 3;
             param = param->NextSiblingElement("param"), ++index)
        {
            const char* type = Xml::GetParamType(param);
            int32_t value = 0;
            // The loop header still advances the index on continue, so a bad param leaves its own
            // slot unchanged and the next one lands in the right place. A "none" param needs a
            // readable value too.
            if (type == nullptr || !Xml::ExtractParamData(value, param, true))
                continue;
            // A type that matches none of these words leaves the slot as it was.
            if (std::strcmp(type, "key") == 0)
                row->SetKey(index, value);
            else if (std::strcmp(type, "mousebutton") == 0)
                row->SetMouseButton(index, value);
            else if (std::strcmp(type, "mousewheel") == 0)
                row->SetMouseWheel(index, value);
            else if (std::strcmp(type, "none") == 0)
                row->ClearSlot(index);
        }
    }
}

// Writes the plain control settings, then a "bindings" element with one "binding" per row. Element
// and record must not be null and the element must belong to a document; WriteUserPreferences
// checks this before calling.
bool KyGamePreferencesManager::WriteControlPreferences(tinyxml2::XMLElement* element,
                                                       const KyGamePreferences* record)
{
    static const char* const kFunction = "KyGamePreferencesManager::WriteControlPreferences";
    tinyxml2::XMLDocument* document = element->GetDocument();
    // Collects failures of single params while writing goes on; only a node that cannot be created
    // ends the method early.
    bool written = true;
    for (const UserParam& def : kUserParams)
        if (std::strcmp(def.section, "controls") == 0)
            written &= WriteParam(def, element, record);

    tinyxml2::XMLElement* bindings = document->NewElement("bindings");
    if (bindings == nullptr || element->InsertEndChild(bindings) == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create node %s.", "bindings");
        return false;
    }
    const KyControlBindingTable& table = record->m_controls;
    // Bounded by the array size as well as by the stored count, so a count above kMaxRows cannot
    // lead past the end of m_rows.
    for (uint32_t i = 0; i < table.m_rowCount && i < KyControlBindingTable::kMaxRows; ++i)
    {
        const KyControlBindingRow& row = table.m_rows[i];
        // The first row without an action ends the table; rows behind it are not written.
        if (row.m_actionHash == KyControlBindingRow::kNoHash)
            break;
        tinyxml2::XMLElement* binding = document->NewElement("binding");
        if (binding == nullptr || bindings->InsertEndChild(binding) == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create node %s.", "binding");
            return false;
        }
        binding->SetAttribute("action", row.m_actionHash);
        // Each slot writes exactly one param, in slot order, because ParseKeyBindings recovers the
        // slot from the position alone.
        for (const KyControlBindingSlot& slot : row.m_slots)
        {
            switch (slot.m_kind)
            {
            case KyControlBindingSlot::kKindKey:
                written &= Xml::WriteParamValue(binding, "key", slot.m_code) != nullptr;
                break;
            case KyControlBindingSlot::kKindMouseButton:
                written &= Xml::WriteParamValue(binding, "mousebutton", slot.m_code) != nullptr;
                break;
            case KyControlBindingSlot::kKindMouseWheel:
                written &= Xml::WriteParamValue(binding, "mousewheel", slot.m_code) != nullptr;
                break;
            // An empty slot needs this placeholder. Without it, slots of key, empty, mouse button
            // would be written as two params, and the button would come back in slot 1 instead of
            // slot 2.
            default:
                written &= Xml::WriteParamValue(binding, "none", int32_t(0)) != nullptr;
                break;
            }
        }
    }
    return written;
}

// Appends the sections below the given element. On false the element may already hold part of
// them, so the caller should discard the document, as SaveUserPreferences does.
bool KyGamePreferencesManager::WriteUserPreferences(tinyxml2::XMLElement* element, const KyGamePreferences* record)
{
    if (element == nullptr || record == nullptr || element->GetDocument() == nullptr)
        return false;
    tinyxml2::XMLDocument* document = element->GetDocument();
    bool written = true;
    for (const char* name : kSectionOrder)
    {
        tinyxml2::XMLElement* section = document->NewElement(name);
        if (section == nullptr || element->InsertEndChild(section) == nullptr)
            return false;
        // Controls have a nested "bindings" element that the rows of kUserParams cannot describe,
        // hence the separate writer.
        if (std::strcmp(name, "controls") == 0)
        {
            if (!WriteControlPreferences(section, record))
                return false;
            continue;
        }
        for (const UserParam& def : kUserParams)
            if (std::strcmp(def.section, name) == 0)
                written &= WriteParam(def, section, record);
    }
    return written;
}

// Builds the whole document in memory and sets out only at the end, so a failure leaves the
// caller's string untouched.
bool KyGamePreferencesManager::SaveUserPreferences(KyStringFixed<0>& out, const KyGamePreferences* record)
{
    static const char* const kFunction = "KyGamePreferencesManager::SaveUserPreferences";
    if (record == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    // The declaration goes in before the root because XML allows it only at the start of a
    // document.
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("preferences");
    document.InsertEndChild(root);
    if (!WriteUserPreferences(root, record))
        return false;
    // A null file makes the printer collect the text in memory; false selects the indented layout
    // over the compact one.
    tinyxml2::XMLPrinter printer(nullptr, false);
    // CStrSize counts the terminator, so a size of 1 means that no text was printed.
    if (!document.Accept(&printer) || printer.CStrSize() <= 1)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Saving profile to string failed");
        return false;
    }
    out = printer.CStr();
    return true;
}

// False means unusable text, a null target or malformed XML. Well-formed XML returns true even if
// sections or the whole "preferences" root are missing, so true does not prove that the target
// changed.
bool KyGamePreferencesManager::LoadUserPreferences(const char* text, int32_t length, KyGamePreferences* target)
{
    static const char* const kFunction = "KyGamePreferencesManager::LoadUserPreferences";
    if (!CheckText(text, length) || target == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    // Parse takes the number of characters, so the terminator counted in length is left out.
    if (document.Parse(text, size_t(length - 1)) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load user profile");
        return false;
    }
    if (const tinyxml2::XMLElement* root = document.FirstChildElement("preferences"))
    {
        // A record with a section missing still loads what it has.
        if (!ParsePreferences(root, target))
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse user preferences");
    }
    return true;
}

// Produces a document with just the declaration and an empty "preferences" root; no setting is
// written to it.
bool KyGamePreferencesManager::SaveSaveSlotPreferences(KyStringFixed<0>& out)
{
    static const char* const kFunction = "KyGamePreferencesManager::SaveSaveSlotPreferences";
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    document.InsertEndChild(document.NewElement("preferences"));
    tinyxml2::XMLPrinter printer(nullptr, false);
    if (!document.Accept(&printer))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Saving global user preferences to string failed");
        return false;
    }
    // Assigned before the check, unlike in SaveUserPreferences, so out is already overwritten when
    // the emptiness test fails.
    out = printer.CStr();
    if (out.IsEmpty())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to write data to str");
        return false;
    }
    return true;
}

// Reports whether the text is terminated and parses as XML. It takes no values from the document,
// and the record argument stays untouched.
bool KyGamePreferencesManager::LoadSaveSlotPreferences(const char* text, int32_t length, KyGamePreferences*)
{
    if (!CheckText(text, length))
        return false;
    tinyxml2::XMLDocument document;
    if (document.Parse(text, size_t(length - 1)) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGamePreferencesManager::LoadSaveSlotPreferences",
              "Failed to load global user preferences");
        return false;
    }
    return true;
}
