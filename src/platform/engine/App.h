// The application's own life: a request to quit (the back key on the home screen).
//
// Quitting is asked for, not done on the spot: the host finishes the frame, stops running
// frames and ends the process with status 0. The request is traced as {"k": "app",
// "op": "quit"} so a replay shows why the run ended. Main thread only.
#pragma once

namespace glimora::engine {

class App {
 public:
  // Asks the host to end the app after this frame. Asking again changes nothing.
  static void quit();
  static bool quitRequested();
  // Forgets the request (a clean slate; engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::engine
