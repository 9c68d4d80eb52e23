/*
 * Builds game entities from XML strings, so that collision tests run on components made by the
 * factory. SetUp has to run first: it registers the collision component the XML names and sets the
 * angles in statics of KyGameCollisionUtil. The ground and character helpers only compose XML and
 * pass it to Build, which parses it, places the entity and initialises its components. The handle
 * of each built entity goes into m_entities.
 */
#pragma once

#include <tinyxml2.h>

#include <string>

#include "engine/entity/KyComponentFactory.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

namespace KyPhysicsTest
{
// The collision component registered, the surface angles the game's settings
// give, and entities built from "collision" XML at a position.
class ComponentCollisionFixture : public CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
        KyComponentFactory::RegisterCloneFunction("collision", &KyComponentCollision::Clone);
        KyGameCollisionUtil::SetGroundAngle(50.0f);
        KyGameCollisionUtil::SetGroundEdgeAngle(60.0f);
        KyGameCollisionUtil::SetWallEdgeAngle(60.0f);
        KyGameCollisionUtil::SetWallEdgeNoGroundAngle(60.0f);
        KyGameCollisionUtil::SetCeilingAngle(50.0f);
        KyGameCollisionUtil::SetCeilingMinVertLoss(0.0f);
        KyGameCollisionUtil::SetCeilingMaxVertLoss(1.0f);
        KyGameCollisionUtil::SetCharacterZ(0);
    }
    void TearDown() override
    {
        CollisionFixture::TearDown();
        KyComponentFactory::Shutdown();
    }

    // An entity at the position whose components come from the XML (the
    // children of an "entity" element), initialised.
    KyEntity* Build(const std::string& components, const Math::KyVector2& position = {})
    {
        const std::string text = "<entity>" + components + "</entity>";
        tinyxml2::XMLDocument document;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void;
        // a parse error marks the test failed but the code below still runs.
        EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        // The position goes in before the components are initialised, so that they start with the
        // entity already in its place.
        entity->SetPosition(position.x, position.y);
        // The first child of the document is the "entity" wrapper added above. The document is
        // local, so its elements are gone once this function returns.
        KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
        entity->InitializeComponents();
        return entity;
    }
    static KyComponentCollision* CollisionOf(KyEntity* entity)
    {
        return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    }

    // A static level chain of one-sided edges along y = groundY from x0 to x1.
    KyEntity* BuildGround(float x0, float x1, float groundY, int32_t pieces = 1)
    {
        std::string shapes;
        // Each piece gets an equal share: from -10 to 10 in 4 pieces the step is 5, and piece 1
        // runs from -5 to 0. With no pieces the loop adds no shape.
        const float step = (x1 - x0) / float(pieces);
        for (int32_t i = 0; i < pieces; ++i)
        {
            const float a = x0 + step * float(i);
            const float b = a + step;
            // The edge itself is v1-v2; v0 and v3 lie one unit beyond its ends on the same line,
            // the neighbour points Box2D uses for one-sided edges. Every y is 0 here because the
            // entity's position carries groundY.
            shapes += "<shape><category>platform</category><mask>playercollide,enemycollide</mask><type>edge</type>"
                      "<v0><x>" + std::to_string(a - 1.0f) + "</x><y>0</y></v0>"
                      "<v1><x>" + std::to_string(a) + "</x><y>0</y></v1>"
                      "<v2><x>" + std::to_string(b) + "</x><y>0</y></v2>"
                      "<v3><x>" + std::to_string(b + 1.0f) + "</x><y>0</y></v3></shape>";
        }
        return Build("<collision serial='1'><body/><shapes>" + shapes + "</shapes></collision>",
                     Math::KyVector2(0.0f, groundY));
    }

    // A character: dynamic, fixed rotation, a primary circle of the radius,
    // character motion on.
    KyEntity* BuildCharacter(const Math::KyVector2& position, float radius = 0.5f, const std::string& extra = "")
    {
        // The mask names platform, and the mask of BuildGround's edges names playercollide, so the
        // two agree in both directions. The extra XML lands inside the collision element, before
        // the body.
        const std::string xml =
            "<collision serial='1'>" + extra +
            "<body><dynamic>true</dynamic><fixrotation>true</fixrotation><allowsleep>false</allowsleep></body>"
            "<shapes><shape><primary>true</primary><category>playercollide</category>"
            "<mask>terrain,platform,digthrough</mask><type>circle</type><radius>" +
            std::to_string(radius) + "</radius></shape></shapes></collision>";
        KyEntity* entity = Build(xml, position);
        KyComponentCollision* collision = CollisionOf(entity);
        // Set before the gravity scale is updated, so that the update already sees character
        // motion on.
        collision->m_characterMotion = true;
        collision->UpdateGravityScale();
        collision->SetStepTime(1.0f / 60.0f);
        return entity;
    }
};
}  // namespace KyPhysicsTest
