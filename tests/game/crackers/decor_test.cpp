// Floor decorations: showing, hiding and painting the decoration object as placement does.
#include <gtest/gtest.h>

#include "CrackerFixtures2.h"

namespace glimora::crackers::testing {
namespace {

// One material object goes into each template a test builds, so a test can see whether painting
// one instance reaches another through it.
struct DecorTest : ItemTest {
  std::shared_ptr<fx::Material> shared = std::make_shared<fx::Material>("RangoliShared");
};

TEST_F(DecorTest, ToggleFlipsTheDecorationAndSaysWhetherItIsShownNow) {
  auto& obj = scene.instantiate(decorTemplate(DecorType::Diya, shared));
  auto& d = *obj.getComponent<DecorItem>();
  EXPECT_EQ(d.decorType, DecorType::Diya);
  ASSERT_TRUE(shown(d.decorObject));
  EXPECT_FALSE(d.ToggleDecor()) << "a shown decoration is hidden";
  EXPECT_FALSE(shown(d.decorObject));
  EXPECT_TRUE(d.ToggleDecor());
  EXPECT_TRUE(shown(d.decorObject));
  // Setting is not toggling: the second call in a row must leave the decoration hidden, where a
  // second toggle would bring it back.
  d.SetDecorVisible(false);
  d.SetDecorVisible(false);
  EXPECT_FALSE(shown(d.decorObject));
  d.SetDecorVisible(true);
  EXPECT_TRUE(shown(d.decorObject));

  // An emptied handle is a case of its own: the toggle must answer false and not reach through the
  // handle.
  d.decorObject = {};
  EXPECT_FALSE(d.ToggleDecor()) << "nothing to show";
}

TEST_F(DecorTest, ThePatternPaintsOnlyThisIndicatorsOwnMaterial) {
  auto pattern = texture("rangoli_peacock");
  auto& indicator = scene.instantiate(decorTemplate(DecorType::Rangoli, shared));
  auto& laid = scene.instantiate(decorTemplate(DecorType::Rangoli, shared));
  // Both decorations were made from the same material, so writing the pattern into that material
  // itself would change the second one as well; the three checks below tell these outcomes apart.
  indicator.getComponent<DecorItem>()->SetTexure(pattern);
  auto material = [](SceneObject& obj) -> fx::Material& {
    return obj.getComponent<DecorItem>()->decorObject->getComponent<fx::MeshRenderer>()->material();
  };
  EXPECT_EQ(material(indicator).mainTexture(), pattern);
  EXPECT_EQ(material(laid).mainTexture(), nullptr) << "the other decoration keeps its look";
  EXPECT_EQ(shared->mainTexture(), nullptr) << "the template's material is left alone";

  LogCapture log;
  auto& bare = scene.createObject("BareIndicator");
  auto& d = bare.addComponent<DecorItem>();
  // The handle is valid here but its object was given no mesh, so the call gets past an
  // empty-handle check and reaches the warning.
  d.decorObject = scene.createObject("NoMesh", &bare.transform()).handle();
  d.SetTexure(pattern);
  EXPECT_TRUE(log.contains("DecorItem on 'BareIndicator' has no decoration mesh to paint"));
}

}  // namespace
}  // namespace glimora::crackers::testing
