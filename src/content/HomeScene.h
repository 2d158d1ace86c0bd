// The app's scenes by build index: 0 the home scene (splash, onboarding, sign-in, login
// bonus), and stand-ins for the game scenes (1 the Dussehra scene, 2 the Diwali scene) for as
// long as their own content is not registered: a screen with the scene's name.
//
// The home scene's layout, for a 1080 x 1920 portrait canvas:
//   Canvas/Splash                        the splash artwork
//   Canvas/Onboarding                    the onboarding pager (shown by the next-screen choice)
//     Viewport/Pages/Welcome, Camera, Login   its screens 0, 1, 2
//     Next, Skip, Accept, btn_login_with_google (children Text, Icon), Privacy, Terms
//   Canvas/Panel_Loading                 the loading overlay of sign-in
//   PopupCanvas                          where the login-bonus popup opens
// and the surviving app objects at the root: AppManager, Analytics, Ads, Notifications,
// PushMessaging.
#pragma once

#include "content/DiwaliScene.h"  // DIWALI_SCENE_INDEX, DIWALI_SCENE_NAME

namespace glimora::content {

inline constexpr int HOME_SCENE_INDEX = 0;
inline constexpr const char* HOME_SCENE_NAME = "HomeScene";
inline constexpr int DUSSEHRA_SCENE_INDEX = 1;
inline constexpr const char* DUSSEHRA_SCENE_NAME = "GameScene_Dussehra";

// Registers the home scene.
void registerHomeScene();
// Registers a stand-in for each game scene that has no content yet; call after the content
// of every scene is registered.
void registerGameSceneStandIns();

}  // namespace glimora::content
