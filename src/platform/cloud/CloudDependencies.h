// The cloud client's dependency check: before the app uses any cloud service it asks whether
// the platform pieces those services need are present (and repaired where they can be).
//
// Here every service is built in, so the check reports "available", unless it was told to
// fail (`failNextChecks`, the scenario key "cloud_dependencies") to exercise the app's
// handling of a broken device. The result arrives on the main thread in a later frame.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

namespace glimora::cloud {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailableUpdating
};

// "Available", "UnavailableMissing", ...
const char* toString(DependencyStatus status);

class CloudDependencies {
 public:
  static void checkAndFixDependencies(std::function<void(DependencyStatus)> done);
  // Every later check reports `status` until `reset`.
  static void failNextChecks(DependencyStatus status);
  static void reset();
};

}  // namespace glimora::cloud
