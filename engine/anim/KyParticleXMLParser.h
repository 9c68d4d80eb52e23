#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"

class KyParticleManager;
class KyResourceManager;
struct KyParticleEffectTemplate;
struct KyParticleTemplate;
struct KyVarianceRange;

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace Math
{
class KyAABB;
}

// Reads the particle template file into effect templates and hands them, by
// name, to the particle manager. A template with a bad parameter is dropped
// whole with an error naming it; the file's other templates still load.
// Loaded once at start-up on a loader thread; the game installs the three
// delegates before that.
class KyParticleXMLParser
{
public:
    // The game's answers to what the engine cannot know: the default layer of
    // a new template, a layer index from its text, a z-order offset from its text.
    struct Delegates
    {
        void* m_context = nullptr;
        int32_t (*m_defaultLayer)(void* context) = nullptr;
        int32_t (*m_layerFromString)(void* context, const char* text) = nullptr;
        int32_t (*m_zOrderOffsetFromString)(void* context, const char* text) = nullptr;
    };
    static void SetDelegates(const Delegates& delegates);

    // Loads a design document by resource name through the resources (the
    // resource layer sits above the animation code, so it registers this at
    // start-up). False when the file is missing or does not parse.
    using DocumentLoader = bool (*)(KyResourceManager* resources, const char* fileName,
                                    tinyxml2::XMLDocument& document);
    static void SetDocumentLoader(DocumentLoader loader);
    static const Delegates& GetDelegates();

    // A clip cannot step faster than the 30 frames per second clips advance at.
    static constexpr uint32_t kMaxFrameRateOverride = 30;

    // Clears the manager's templates, loads the file through the resources and
    // parses it. True when the document and its "particles" and "templates"
    // elements were found, whatever happened to individual templates.
    static bool LoadTemplates(KyResourceManager* resources, KyParticleManager* manager, const char* fileName);
    // The same over a document already in memory (the manager is cleared too).
    static bool ParseDocument(KyParticleManager* manager, const tinyxml2::XMLDocument& document);

    static bool ParseEffectTemplate(KyParticleManager* manager, const tinyxml2::XMLElement* element);
    static bool ParseEffectParameter(const tinyxml2::XMLElement* param, KyParticleEffectTemplate& effect,
                                     KyParticleTemplate& defaultParticle);
    static bool ParseParticleParameter(const tinyxml2::XMLElement* param, KyParticleTemplate& particle);

    static bool ParseVarianceRangeParam(const tinyxml2::XMLElement* element, KyVarianceRange& range);
    static bool ParseVector3RangeParam(const tinyxml2::XMLElement* element, KyVarianceRange (&axes)[3]);
    static bool ParseOverrideBoundingBox(const tinyxml2::XMLElement* element, const char* ownerWord, Math::KyAABB& box,
                                         uint32_t& boxType);
};
