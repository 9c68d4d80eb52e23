#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyDisplayNodeObject;
class KyMovieClipObject;

// The body of a mothership appendage ("multipiecearm"): a tree of pieces
// (upper arm, forearm, hand, ...), each its own clip in the world layer or
// the entity's own graphic. Every "PostTick" each child piece is put back
// on its parent, at the parent's origin or at a named anchor clip inside the
// parent's animation, so the pieces follow each other as the parents animate
// and turn. The appendage's state machine steers the arm only through
// messages to their entity: it moves the root, faces it left or right,
// rotates pieces, plays labels on them, reads their frames ("guy" inside a
// piece's clip is the animation that runs), shows and hides the arm and
// changes its depth. Game thread only.
class KyMultiPieceArmComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "multipiecearm";
    // The world layer the pieces' own clips are drawn in.
    static constexpr int32_t kPieceLayer = 1;

    // One "piece" element of the XML.
    struct ArmPieceDef
    {
        KyStringFixed<64> clip;
        KyStringFixed<64> label;
        KyStringFixed<64> parentToClipOnto;
        float initRotation = 0.0f;
        int32_t zOffsetFromEntity = 0;
        bool useGraphicComponent = false;
        std::vector<ArmPieceDef> pieces;
    };
    // A built piece. A parent owns its children; their parent pointers stay
    // valid because a child list is sized once, before its pieces are built.
    struct ArmPiece
    {
        KyMovieClipHandle clip;
        KyStringFixed<64> label;
        KyStringFixed<64> parentToClipOnto;
        std::vector<ArmPiece> children;
        float baseRotation = 0.0f;
        bool useGraphicComponent = false;
        ArmPiece* parent = nullptr;
    };

    KyMultiPieceArmComponent();
    ~KyMultiPieceArmComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    void CopySettings(const KyMultiPieceArmComponent& from) { m_rootDef = from.m_rootDef; }

    const ArmPieceDef& GetRootDef() const { return m_rootDef; }
    bool IsBuilt() const { return m_built; }
    uint8_t GetFaceDirection() const { return m_faceDirection; }
    // The first piece carrying the label, depth first from the root; null when none does.
    ArmPiece* FindPiece(const char* label);
    // The piece's own clip, or the entity's graphic clip for a piece that is the entity.
    KyMovieClipObject* GetPieceClip(const ArmPiece& piece) const;

private:
    static void ReadPiece(const tinyxml2::XMLElement* element, ArmPieceDef& def);
    void Build(const ArmPieceDef& def, ArmPiece& piece);
    void Release(ArmPiece& piece);
    void Reattach(ArmPiece& piece, bool withRotation);
    void ReattachTree(bool withRotation);
    void ApplyFacing(ArmPiece& piece, uint8_t direction);
    void ApplyVisibility(ArmPiece& piece, bool visible);
    void ApplyDepth(const ArmPieceDef& def, ArmPiece& piece, int32_t z);
    void SetFaceDirection(uint8_t direction);
    void SetVisibility(bool visible);
    void RequestCameraTarget(bool enable, float weight);
    KyDisplayNodeObject* GetDisplayObject(const ArmPiece& piece) const;
    void SetPieceRotation(const ArmPiece& piece);
    void RunPostTick();

    bool m_built = false;
    bool m_visibilityPending = false;
    bool m_pendingVisible = false;
    bool m_checkForGround = true;
    uint8_t m_pendingFaceDirection = 0;
    ArmPieceDef m_rootDef;
    ArmPiece m_root;
    uint8_t m_faceDirection = 0;
    bool m_subscribed = false;
};

// "GetInternalClipOnClip": a nested clip of a piece's clip, by piece label and clip name.
struct tGetInternalClipObject
{
    KyStringFixed<64> pieceLabel;
    KyStringFixed<64> clipName;
};
