// Scenario keys of the player's account:
//   top-level "player": a returning, signed-in player, set up before the start scene through
//     the same sign-in and ledger code the game runs,
//       {"player": {"coins": 1000}}                                   an anonymous account
//       {"player": {"coins": 1000, "email": "asha@example.com",
//                   "name": "Asha", "picture": "https://…"}}          a Google account
//     "coins" (required, 0 to 137438953408) is the balance the cloud record ends with; "name"
//     and "picture" go with "email". The player has seen the login bonus, the regional
//     database is the stored one (or the default database, which is then stored), and the
//     coin ledger and the chat store are bound to it.
#pragma once

namespace glimora {

// Registers them with the scenario runner (idempotent). Applied after "remote_config".
void registerEconomyScenarioSteps();

}  // namespace glimora
