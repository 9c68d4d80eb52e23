/*
 * Loads gameplay camera settings from an XML resource into a camera manager, and gives the rest of
 * the game access to the active camera and a probe camera. Loading walks the config elements in
 * document order and hands each to the parser, which starts from defaults or an already stored
 * base and overwrites the fields the element names. The camera helpers look up the current game
 * flow on each call, so they keep no state and report null or false when a manager or camera is
 * absent.
 */
#include "game/camera/KyCameraUtils.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/camera/KyGameplayCameraSettings.h"
#include "game/components/KyGameLayerManager.h"
#include "game/online/IKyGameFlow.h"

namespace
{
constexpr uint32_t kCameraMsgQueryActiveCamera = KyHash::Compute("QueryActiveCamera");
// Unregistering and registering use this one key, so a reload replaces the previous document's
// registration.
constexpr const char* kCameraVerifyKey = "camerasettings";

// The float fields of the settings by element name, in the record's order.
struct CameraFloatField
{
    const char* element;
    float KyGameplayCameraSettings::* field;
};
constexpr CameraFloatField kCameraFloatFields[] = {
    {"leftmarginfraction", &KyGameplayCameraSettings::leftMarginFraction},
    {"rightmarginfraction", &KyGameplayCameraSettings::rightMarginFraction},
    {"topmarginfraction", &KyGameplayCameraSettings::topMarginFraction},
    {"bottommarginfraction", &KyGameplayCameraSettings::bottomMarginFraction},
    {"lookabovepixels", &KyGameplayCameraSettings::lookAbovePixels},
    {"maxdownwardbias", &KyGameplayCameraSettings::maxDownwardBias},
    {"teleportdistancethresholdunits", &KyGameplayCameraSettings::teleportDistanceThresholdUnits},
    {"maxyclampbufferpixels", &KyGameplayCameraSettings::maxYClampBufferPixels},
    {"defaultzoom", &KyGameplayCameraSettings::defaultZoom},
    {"minzoom", &KyGameplayCameraSettings::minZoom},
    {"maxzoom", &KyGameplayCameraSettings::maxZoom},
    {"innerzoomrectrightmarginfraction", &KyGameplayCameraSettings::innerZoomRectRightMarginFraction},
    {"outerzoomrectrightmarginfraction", &KyGameplayCameraSettings::outerZoomRectRightMarginFraction},
    {"innerzoomrectleftmarginfraction", &KyGameplayCameraSettings::innerZoomRectLeftMarginFraction},
    {"outerzoomrectleftmarginfraction", &KyGameplayCameraSettings::outerZoomRectLeftMarginFraction},
    {"innerzoomrectbottommarginfraction", &KyGameplayCameraSettings::innerZoomRectBottomMarginFraction},
    {"outerzoomrectbottommarginfraction", &KyGameplayCameraSettings::outerZoomRectBottomMarginFraction},
    {"innerzoomrecttopmarginfraction", &KyGameplayCameraSettings::innerZoomRectTopMarginFraction},
    {"outerzoomrecttopmarginfraction", &KyGameplayCameraSettings::outerZoomRectTopMarginFraction},
    {"maxyadjustmentatminzoom", &KyGameplayCameraSettings::maxYAdjustmentAtMinZoom},
    {"zoominspeedfactor", &KyGameplayCameraSettings::zoomInSpeedFactor},
    {"zoomoutspeedfactor", &KyGameplayCameraSettings::zoomOutSpeedFactor},
    {"offscreenrespawntime", &KyGameplayCameraSettings::offscreenRespawnTime},
    {"offscreendropdowntime", &KyGameplayCameraSettings::offscreenDropDownTime},
    {"playerlimithorizontalbuffer", &KyGameplayCameraSettings::playerLimitHorizontalBuffer},
    {"playerlimittopbuffer", &KyGameplayCameraSettings::playerLimitTopBuffer},
    {"playerlimitmaxhorizontaloverlap", &KyGameplayCameraSettings::playerLimitMaxHorizontalOverlap},
    {"minx", &KyGameplayCameraSettings::minX},
    {"maxX", &KyGameplayCameraSettings::maxX},
    {"miny", &KyGameplayCameraSettings::minY},
    {"maxy", &KyGameplayCameraSettings::maxY},
    {"playerglowminzoomfraction", &KyGameplayCameraSettings::playerGlowMinZoomFraction},
    {"playerglowmaxzoomfraction", &KyGameplayCameraSettings::playerGlowMaxZoomFraction},
    {"maxgroundyunits", &KyGameplayCameraSettings::maxGroundYUnits},
};

KyGameCameraManager* CameraUtilsManager()
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr ? game->GetCameraManager() : nullptr;
}
}  // namespace

namespace KyCameraUtils
{
KyGameCameraManager* GetGameCameraManager() { return CameraUtilsManager(); }

// False both when there is no game flow and when the flow has no physics manager.
bool HasGamePhysics()
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr && game->GetPhysicsManager() != nullptr;
}

// Returns whether the document loaded and has a camera root, not whether every config in it was
// accepted: the parser's results are not collected. A null into makes the parser fall back to the
// game's own camera manager.
bool LoadCameraSettings(KyResourceManager* resources, const char* fileName, KyGameCameraManager* into)
{
    // Done before loading, so a failed load leaves no registration from an earlier file under this
    // key.
    KyEngineVerifyLoadData::Unregister(kCameraVerifyKey);
    // A null name is replaced so that the hash and the error message below both get a real string.
    const char* name = fileName != nullptr ? fileName : "";
    KyXMLDocument document;
    const KyHash hash = KyResourceManager::CalculateResourceNameHash(name);
    const int loaded = resources != nullptr ? document.LoadFromResource(*resources, hash) : document.LoadFromResource(hash);
    if (loaded != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCameraUtils::LoadCameraSettings", "Unable to load camera settings %s",
              name);
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("camera");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCameraUtils::LoadCameraSettings",
              "Failed to find camera root XML element.");
        return false;
    }
    // Registered only once the root is found, so a document of the wrong shape is never entered.
    KyEngineVerifyLoadData::RegisterXML(kCameraVerifyKey, document);
    if (const tinyxml2::XMLElement* configs = root->FirstChildElement("configs"))
        for (const tinyxml2::XMLElement* config = configs->FirstChildElement("config"); config != nullptr;
             config = config->NextSiblingElement("config"))
            ParseCameraConfig(config, into);
    return true;
}

// False means the config could not be used: no manager, no type text, or a missing base. True
// means it was stored, or skipped because its type is not gameplay.
bool ParseCameraConfig(const tinyxml2::XMLElement* config, KyGameCameraManager* into)
{
    KyGameCameraManager* manager = into != nullptr ? into : CameraUtilsManager();
    if (manager == nullptr || config == nullptr)
        return false;
    const tinyxml2::XMLElement* type = config->FirstChildElement("type");
    if (type == nullptr || type->GetText() == nullptr)
        return false;
    // Other camera types are not an error; they are passed over without touching the manager.
    if (std::string_view(type->GetText()) != "gameplay")
        return true;
    const tinyxml2::XMLElement* idElement = config->FirstChildElement("id");
    // A config with no id, or an empty id element, is stored under "default".
    const char* id = idElement != nullptr && idElement->GetText() != nullptr ? idElement->GetText() : "default";
    KyGameplayCameraSettings settings;
    const char* inherit = config->Attribute("inherit");
    // An empty inherit attribute counts as none, and the config then starts from the struct's own
    // defaults.
    if (inherit != nullptr && inherit[0] != '\0')
    {
        const KyGameplayCameraSettings* base = manager->FindCameraSettings(inherit);
        if (base == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyCameraUtils::ParseCameraConfig",
                  "Failed to find base settings for inheritance: '%s' must appear before '%s'", inherit, id);
            return false;
        }
        // Copies the base by value, so the overrides below change only this config. For example,
        // if the base has minzoom 0.5 and maxzoom 2 and this config gives only maxzoom 3, the
        // result is 0.5 and 3.
        settings = *base;
    }
    // Element names compare exactly ("maxX" has a capital X); unreadable text leaves the field.
    if (const tinyxml2::XMLElement* tether = config->FirstChildElement("tetherremoteplayers"))
        KySerialize::FromXML(tether, settings.tetherRemotePlayers);
    // Only direct children of the config are looked up. An element that is absent leaves the
    // inherited or default value in place.
    for (const CameraFloatField& entry : kCameraFloatFields)
        if (const tinyxml2::XMLElement* element = config->FirstChildElement(entry.element))
            KySerialize::FromXML(element, settings.*entry.field);
    manager->SetGameplayCameraSettings(id, settings);
    return true;
}

// With a game flow, the flow's camera manager alone decides, and a missing manager gives null
// without asking any entity. Only when there is no flow are the message's subscribers asked.
KyCameraOrthographic* GetActiveCamera()
{
    if (IKyGameFlow* game = IKyGameFlow::Peek())
    {
        KyGameCameraManager* cameras = game->GetCameraManager();
        if (cameras == nullptr)
            return nullptr;
        const KyGameLayerManager* layers = game->GetLayerManager();
        // The default layer names the camera slot to use; without a layer manager it is slot 0.
        const int32_t slot = layers != nullptr ? layers->GetLayerCameraSlot(KyGameLayerManager::kLayerDefault) : 0;
        return cameras->GetCamera(uint32_t(slot));
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return nullptr;
    KyCameraOrthographic* camera = nullptr;
    KyEntityMessage query(kCameraMsgQueryActiveCamera);
    // The message carries the address of the local pointer, and a subscriber answers by writing
    // its camera there. The pointer starts as null, so null comes back when nobody answers.
    query.SetResult<KyCameraOrthographic**>(&camera);
    entities->SendMsgToSubscribers(query);
    return camera;
}

// On false the view is left exactly as the caller passed it, including its m_valid flag.
bool GetActiveCameraView(KyBounds2D& view)
{
    const KyCameraOrthographic* camera = GetActiveCamera();
    if (camera == nullptr)
        return false;
    camera->GetBounds(view.m_left, view.m_right, view.m_top, view.m_bottom);
    view.m_valid = true;
    return true;
}

// Fills out with a copy of the active camera at a zoom between its limits, leaving the active
// camera itself unchanged. On false, out is not touched.
bool CopyActiveCamera(float t, KyCameraOrthographic& out)
{
    const KyCameraOrthographic* active = GetActiveCamera();
    if (active == nullptr)
        return false;
    const float minimum = active->GetMinZoom();
    // t is a fraction of the zoom range, held to 0..1. With limits 0.5 and 2, t = 0.25 gives 0.5 +
    // 1.5 * 0.25 = 0.875, and t = 3 gives 2.
    const float zoom = minimum + (active->GetMaxZoom() - minimum) * std::clamp(t, 0.0f, 1.0f);
    out = *active;
    out.SetZoom(zoom);
    // The assignment also copied the active camera's interpolation and matrices, which belong to
    // its old zoom. They are cleared and rebuilt after the new zoom is set.
    out.ClearInterpolation();
    out.SetDirty();
    out.UpdateMatrices();
    return true;
}

// Returns the manager's own probe camera, not a copy, so the next call moves the same object.
// Callers should read what they need from it before placing it again.
KyCameraOrthographic* PlaceProbeCamera(const KyGameplayCameraSettings& settings, float x, float y)
{
    KyGameCameraManager* manager = CameraUtilsManager();
    KyCameraOrthographic* probe = manager != nullptr ? manager->GetCamera(KyGameCameraManager::kSlotProbe) : nullptr;
    if (probe == nullptr)
        return nullptr;
    probe->SetDirty();
    probe->SetPosition(x, y);
    // The range goes in before the zoom, so the default zoom is applied with these settings'
    // limits in place rather than those of the previous placement.
    probe->SetZoomRange(settings.minZoom, settings.maxZoom);
    probe->SetZoom(settings.defaultZoom);
    probe->UpdateMatrices();
    return probe;
}
}  // namespace KyCameraUtils
