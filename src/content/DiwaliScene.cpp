#include "content/DiwaliScene.h"

#include <memory>

#include "carousel/ScrollSnapContent.h"
#include "carousel/ScrollSnapItem.h"
#include "carousel/ScrollSnapManager.h"
#include "content/CrackerTemplates.h"
#include "content/DiwaliCatalogue.h"
#include "content/ui/EconomyPopupTemplates.h"
#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "content/ui/ProfileStrip.h"
#include "content/ui/VideoTemplates.h"
#include "economy/PopupManager.h"
#include "economy/UserInformation.h"
#include "platform/ar/ARSession.h"
#include "platform/engine/Device.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AnimationClip.h"
#include "platform/fx/Light.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "play/ARFireworksManager.h"
#include "play/ARLightEstimation.h"
#include "play/ARRocketManager.h"
#include "play/PlaceObjectWithScrollSelect.h"
#include "play/PlacementIndicator.h"

namespace glimora::content {
namespace {

using engine::Vec2;
using namespace popup_layout;

constexpr float BUTTON_SIZE = 110.0f;
constexpr float BUTTON_SPACING = 20.0f;  // room for the centred button, which grows

// The floating "tap to light" marker over a placed cracker.
engine::ObjectTemplate tooltipTemplate() {
  return {"Tooltip", [](SceneObject& root) {
            root.transform().setLocalPosition({0.0f, 0.32f, 0.0f});
            // A round badge with a flame (light me), over a golden arrow pointing at the cracker.
            auto& card = part(root, "Card");
            card.transform().setLocalScale({0.08f, 0.08f, 1.0f});
            auto badge = std::make_shared<fx::Material>("TooltipBadge");
            if (auto picture = iconSprite("tooltip_light")) badge->setMainTexture(picture->texture);
            badge->setFloat("_Mode", 2.0f);  // the badge's clear corners show the room
            badge->setColor("_EmissionColor", {0.2f, 0.2f, 0.2f, 1.0f});
            card.addComponent<fx::MeshRenderer>().mesh = "quad";
            card.getComponent<fx::MeshRenderer>()->setSharedMaterial(badge);
            auto m = std::make_shared<fx::Material>("TooltipArrow");
            m->setMainColor({0.99f, 0.84f, 0.09f, 1.0f});
            m->setColor("_EmissionColor", {0.5f, 0.42f, 0.05f, 1.0f});
            auto& arrow = part(root, "Arrow");
            arrow.transform().setLocalPosition({0.0f, -0.06f, 0.0f});
            arrow.transform().setLocalEulerAngles({180.0f, 0.0f, 0.0f});
            arrow.transform().setLocalScale({0.03f, 0.04f, 0.03f});
            arrow.addComponent<fx::MeshRenderer>().mesh = "cone";
            arrow.getComponent<fx::MeshRenderer>()->setSharedMaterial(m);
          }};
}

// Lets the record button follow the carousel and placement: recording is allowed for items
// that need no placing, and for a ground cracker once it stands on the floor.
class RecordingGate : public engine::Component {
 public:
  engine::Handle<VideoRecordButton> button;

 protected:
  void onCreated() override {
    selection_ = ScrollSnapContent::OnParentScrollSelectItemEvent.connect(
        [this](ScrollSnapContent&, int, bool) {
          if (auto* b = button.get()) b->OnCarouselSelection();
        });
    placed_ = PlaceObjectWithScrollSelect::ObjectPlacedOnGroundEvent.connect([this] {
      if (auto* b = button.get()) b->OnObjectPlacedOnGround();
    });
  }
  void onDestroyed() override {
    selection_ = {};
    placed_ = {};
  }

 private:
  engine::Connection selection_, placed_;
};

// Hides a carousel button's name while the button is the strip's centred, enlarged one: the
// panel above the strips names the selection, and the enlarged name would not fit the strip.
class NameHiddenWhenCentred : public engine::Component {
 protected:
  void onUpdate() override {
    auto* item = object().getComponent<ScrollSnapItem>();
    ui::Text* name = item ? item->nameLabel() : nullptr;
    if (!name) return;
    const bool show = object().transform().localScale().x <= 1.001f;
    if (name->object().activeSelf() != show) name->object().setActive(show);
  }
};

// A carousel button: icon, button, the button behaviour; its first child is the name label.
engine::ObjectTemplate snapButtonTemplate() {
  return {"SnapButton", [](SceneObject& root) {
            auto& rt = root.addComponent<ui::RectTransform>();
            rt.setAnchors({0, 0.5f}, {0, 0.5f});
            rt.setPivot({0.5f, 0.5f});
            rt.setSizeDelta({BUTTON_SIZE, BUTTON_SIZE});
            image(rt, {1, 1, 1, 1}, true);  // untinted: the item's picture shows as drawn
            root.addComponent<ui::Button>();
            // Two lines of room, for the longer names, within the button's own column.
            auto& name = node(root, "Name", {0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {0, -2},
                              {BUTTON_SIZE + BUTTON_SPACING - 24, 46});
            label(name, "", 19, INK);
            root.addComponent<ScrollSnapItem>();
            root.addComponent<NameHiddenWhenCentred>();
          }};
}

// A horizontal strip: a masked scroll view holding a content row that the layout lines up.
ScrollSnapContent& strip(SceneObject& parent, const char* name, float y, bool main) {
  auto& view = node(parent, name, {0, 0}, {1, 0}, {0.5f, 0.5f}, {0, y}, {0, 170});
  image(view, {0.05f, 0.03f, 0.12f, main ? 0.55f : 0.35f}, true);
  view.object().addComponent<ui::RectMask2D>();
  auto& scroll = view.object().addComponent<ui::ScrollRect>();
  scroll.setVertical(false);
  scroll.setMovementType(ui::ScrollRect::MovementType::Unrestricted);
  // The buttons sit a little above the middle, so two-line names fit below them.
  auto& content =
      node(view.object(), "Content", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 16}, {10, 160});
  auto& layout = content.object().addComponent<ui::LayoutGroup>();
  layout.spacing = BUTTON_SPACING;
  layout.fitContent = true;
  scroll.setContent(&content);
  auto& c = content.object().addComponent<ScrollSnapContent>();
  c.useAsParentScroll = main;
  c.scrollItemPrefab = snapButtonTemplate();
  c.scaleIconOnActive = true;
  c.offset = 10.0f;
  return c;
}

std::shared_ptr<fx::AnimationClip> slide(const char* name, float from, float to) {
  auto clip = std::make_shared<fx::AnimationClip>(name);
  clip->setCurve("", "localScale.x", fx::AnimationCurve::linear(0.0f, from, 0.35f, to));
  return clip;
}

void build(engine::Scene& scene) {
  engine::Screen::setSleepTimeout(engine::Screen::NEVER_SLEEP);  // awake while it plays
  // --- The AR session ---
  auto& session = scene.createObject("AR Session Origin");
  auto& origin = session.addComponent<ar::ARSessionOrigin>();
  auto& planes = session.addComponent<ar::ARPlaneManager>();
  auto& caster = session.addComponent<ar::ARRaycastManager>();
  fx::Camera& camera = *origin.camera;
  auto& airAnchor = scene.createObject("AirAnchor", &camera.transform());

  auto& sun = scene.createObject("Directional Light");
  sun.transform().setEulerAngles({50.0f, -30.0f, 0.0f});
  sun.addComponent<fx::Light>().setType(fx::LightType::Directional);
  auto& lightEstimation = sun.addComponent<ARLightEstimation>();
  lightEstimation.arCameraManager =
      camera.object().getComponent<ar::ARCameraManager>()->handleAs<ar::ARCameraManager>();

  // --- Decoration indicator with one preview per kind ---
  auto& indicatorObj = scene.createObject("PlacementIndicator");
  indicatorObj.transform().setPosition({0.0f, 0.0f, 1.5f});
  auto& indicator = indicatorObj.addComponent<PlacementIndicator>();
  for (DecorType type :
       {DecorType::Rangoli, DecorType::Diya, DecorType::SingleCandle, DecorType::MultipleCandle}) {
    auto material = std::make_shared<fx::Material>("Preview" + toString(type));
    material->setMainColor({1.0f, 1.0f, 1.0f, 0.6f});
    auto& preview = scene.instantiate(decorTemplate(type, material), &indicatorObj.transform());
    indicator.decorItems.push_back(preview.getComponent<DecorItem>()->handleAs<DecorItem>());
  }
  indicator.ResetDecorVisible();
  indicatorObj.setActive(false);

  // --- Interface ---
  auto& canvasComponent = scene.createObject("Canvas").addComponent<ui::Canvas>();
  canvasComponent.setReferenceResolution({1080, 1920}, 0.0f);
  ui::RectTransform& canvas = *canvasComponent.rectTransform();
  auto& hubObj = scene.createObject("PopupManager");
  auto& hub = hubObj.addComponent<PopupManager>();
  assignPopupManagerReferences(hub, canvas);

  auto& carousel = node(canvas.object(), "Carousel", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 520});
  ScrollSnapContent& mainStrip = strip(carousel.object(), "Main", 110.0f, true);
  ScrollSnapContent& variantStrip = strip(carousel.object(), "Variants", 300.0f, false);
  mainStrip.scrollSnapContentOther = variantStrip.handleAs<ScrollSnapContent>();
  variantStrip.scrollSnapContentOther = mainStrip.handleAs<ScrollSnapContent>();

  auto& panel =
      node(carousel.object(), "ItemPanel", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 400}, {700, 110});
  auto& nameRt = node(panel.object(), "ItemName", {0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto& itemName = label(nameRt, "", 40, INK);
  auto& coin = node(panel.object(), "CoinIcon", {0.5f, 0}, {0.5f, 0}, {1, 0}, {-10, 8}, {40, 40});
  image(coin, {1, 1, 1, 1}, false).setSprite(iconSprite("shape_coin"));
  auto& costRt = node(panel.object(), "ItemCost", {0.5f, 0}, {0.5f, 0}, {0, 0}, {0, 4}, {300, 46});
  auto& itemCost = label(costRt, "", 34, ACCENT, ui::TextAnchor::MiddleLeft);
  auto& unlockedRt =
      node(panel.object(), "UnlockedLabel", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 4}, {300, 46});
  label(unlockedRt, "Unlocked", 34, ACCENT);
  unlockedRt.object().setActive(false);

  // --- The profile strip along the top, the way to the Dussehra view between its two parts ---
  ProfileStripLayout stripLayout;
  UserInformation& profile = addProfileStrip(canvas.object(), stripLayout);
  const float beside = stripLayout.badgeSize - stripLayout.badgeOffset.x + 24.0f;
  ui::Text* dussehraCaption = nullptr;
  auto& toDussehra = button(canvas.object(), "BT_DussehraView", {1, 1}, {1, 1}, {-beside, -24},
                            {300, 90}, "Dussehra", &dussehraCaption);
  dussehraCaption->setFontSize(36);
  auto profileHandle = profile.handleAs<UserInformation>();
  toDussehra.addListener([profileHandle] {
    if (UserInformation* p = profileHandle.get()) p->View_Dussehra_Manual_Select_ByUser(true);
  });

  auto& note = node(canvas.object(), "NextLaunchNote", {1, 1}, {1, 1}, {1, 1},
                    {-20, stripLayout.badgeOffset.y - stripLayout.badgeSize - 24.0f}, {420, 90});
  image(note, CARD, false);
  // The text keeps clear of the lamp at the note's left.
  auto& noteText = node(note.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {36, 0}, {-80, 0});
  auto& nextText = label(noteText, "", 30, INK);
  auto& noteIcon = node(note.object(), "Icon", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {6, 0}, {64, 64});
  image(noteIcon, {1, 1, 1, 1}, false).setSprite(iconSprite("variant_Diya"));
  auto& festive = node(note.object(), "Festival", {1, 1}, {1, 1}, {1, 0}, {0, 0}, {72, 72});
  image(festive, {1, 1, 1, 1}, false).setSprite(iconSprite("item_Rangoli"));
  festive.object().setActive(false);
  auto& noteAnim = note.object().addComponent<fx::Animation>();
  noteAnim.playAutomatically = false;
  noteAnim.addClip(slide(ScrollSnapManager::NEXT_TAG_IN, 0.0f, 1.0f),
                   ScrollSnapManager::NEXT_TAG_IN);
  noteAnim.addClip(slide(ScrollSnapManager::NEXT_TAG_OUT, 1.0f, 0.0f),
                   ScrollSnapManager::NEXT_TAG_OUT);
  note.setLocalScale({0.0f, 1.0f, 1.0f});

  ui::Text* sharedCaption = nullptr;
  auto& shared = button(canvas.object(), "SharedExpButton", {1, 0}, {1, 0}, {-24, 600}, {260, 90},
                        "Shared", &sharedCaption);
  shared.addListener([] {
    if (auto* h = PopupManager::Instance.get()) h->OpenInfoSharedExpPopup();
  });
  shared.object().setActive(false);

  auto& brightnessRt =
      node(canvas.object(), "Brightness", {0, 1}, {0, 1}, {0, 1},
           {24, stripLayout.cardOffset.y - stripLayout.cardSize.y - 16.0f}, {300, 40});
  lightEstimation.brightnessText =
      label(brightnessRt, "", 24, DIM_INK, ui::TextAnchor::MiddleLeft).handleAs<ui::Text>();

  // --- The game ---
  auto& game = scene.createObject("Game");
  // The launcher first, so that its shared-fireworks controller exists when the firework
  // manager first runs and switches shared rockets on.
  auto& rockets = game.addComponent<ARRocketManager>();
  rockets.arSessionOrigin = origin.handleAs<ar::ARSessionOrigin>();
  rockets.skyshotList = singleShotRockets();
  rockets.multiShotList = multiShotRockets();
  game.addComponent<ARFireworksManager>();
  // The carousel manager after the firework manager: on a variant's selection the firework
  // manager records the variant's template, which the carousel manager then shows in the air.
  auto& manager = game.addComponent<ScrollSnapManager>();
  manager.itemName = itemName.handleAs<ui::Text>();
  manager.itemCost = itemCost.handleAs<ui::Text>();
  manager.itemCoinImage = coin.object().handle();
  manager.itemUnlockedLabel = unlockedRt.object().handle();
  manager.mainScrollSnapContent = mainStrip.handleAs<ScrollSnapContent>();
  manager.nextLaunchNote = note.object().handle();
  manager.nextLaunchText = nextText.handleAs<ui::Text>();
  manager.sharedExpButton = shared.object().handle();
  manager.snapItemDatas = diwaliCatalogue();

  auto& placement = game.addComponent<PlaceObjectWithScrollSelect>();
  placement.m_RaycastManager = caster.handleAs<ar::ARRaycastManager>();
  placement.m_ARPlaneManager = planes.handleAs<ar::ARPlaneManager>();
  placement.airObjectPositionTransform = airAnchor.handle();
  placement.placementIndicator = indicator.handleAs<PlacementIndicator>();

  // The show can be recorded and shared; the carousel and placement say when.
  recordingUnder(scene, addRecordingInterface(scene), canvas);
  if (auto* record = scene.findObjectOfType<VideoRecordButton>(true)) {
    // Clear of the variants strip, whose centred button grows.
    if (auto* rt = record->getComponent<ui::RectTransform>()) rt->setAnchoredPosition({-40, 410});
    // The recording mark under the player's card, clear of the badge.
    placeWaterMark(scene, {24, stripLayout.cardOffset.y - stripLayout.cardSize.y - 72.0f},
                   {220, 60});
    game.addComponent<RecordingGate>().button = record->handleAs<VideoRecordButton>();
  }
}

}  // namespace

void registerDiwaliScene() {
  engine::Resources::addTemplate(TOOLTIP_PATH, tooltipTemplate());
  engine::SceneRegistry::add(DIWALI_SCENE_INDEX, DIWALI_SCENE_NAME, build);
}

}  // namespace glimora::content
