// App-wide constant texts: the packages of the apps a video can be shared to.
#pragma once

namespace glimora {

struct AppConstants {
  static constexpr const char* SHARECHAT_PACKAGE = "in.mohalla.sharechat";
  static constexpr const char* TWITTER_PACKAGE = "com.twitter.android";
  static constexpr const char* INSTAGRAM_PACKAGE = "com.instagram.android";
  static constexpr const char* WHATSAPP_PACKAGE = "com.whatsapp";
  static constexpr const char* SNAPCHAT_PACKAGE = "com.snapchat.android";
  static constexpr const char* FACEBOOK_PACKAGE = "com.facebook.katana";
};

}  // namespace glimora
