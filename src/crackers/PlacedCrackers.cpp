/*
 * Passes the end report on to ARFireworksManager, whose header the templates thus need not
 * include.
 */
#include "crackers/PlacedCrackers.h"

#include "play/ARFireworksManager.h"

namespace glimora::crackers {

void reportFireworkEnded() {
  ARFireworksManager::FireworkEndedCallback();
}

}  // namespace glimora::crackers
