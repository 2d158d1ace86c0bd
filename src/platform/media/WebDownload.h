// Web download: fetches the bytes at an http or https address (profile pictures, web
// textures), on a worker thread, and hands the result to the main thread.
//
// Only http and https are fetched, redirects included (at most `maxRedirects`, each to http or
// https); any other address is refused before anything is sent. A body larger than `maxBytes`
// is abandoned (also when the server announces it), and the whole transfer is abandoned after
// `timeoutSeconds`. An answer with an HTTP status of 400 or more is a failure. Loopback
// addresses are always reached directly, never through a proxy.
//
// `done` runs on the main thread in a later frame than the call (engine::MainThread), exactly
// once per request, unless `cancelAll` dropped the request first.
//
// Thread safety: call from the main thread only; the transfer itself runs on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glimora::media {

struct DownloadOptions {
  std::size_t maxBytes = 8u << 20;
  double timeoutSeconds = 20.0;  // REQUIRES: above 0 and at most 600
  int maxRedirects = 5;          // REQUIRES: 0 to 20
};

struct DownloadResult {
  bool ok = false;
  std::string url;  // as asked for
  long status = 0;  // the HTTP status of the last answer; 0 when none came
  std::string contentType;
  std::vector<std::uint8_t> body;
  std::string error;  // why it failed, naming the address
};

class WebDownload {
 public:
  using Done = std::function<void(DownloadResult result)>;

  // Why `url` is not an address this service fetches, or empty when it is.
  static std::string checkAddress(const std::string& url);

  // Runs on the transfer's thread with a successful result, before it goes to the main
  // thread: the place for work too slow for a frame (decoding a picture, writing a file). It
  // may turn the result into a failure (`ok` false and an `error`). It must not touch the
  // scene or anything else of the main thread's.
  using WorkerStep = std::function<void(DownloadResult& result)>;

  // Starts fetching `url`. A refused address or bad options fail through `done` too.
  static void get(const std::string& url, const DownloadOptions& options, Done done);
  static void get(const std::string& url, const DownloadOptions& options, WorkerStep onWorker,
                  Done done);

  // Transfers not yet handed to the main thread.
  static std::size_t inFlight();

  // Abandons every transfer, waits for their threads, and drops their results (a clean
  // slate; engine::Statics runs it).
  static void cancelAll();
};

}  // namespace glimora::media
