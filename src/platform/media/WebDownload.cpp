/*
 * Checks a request on the main thread, runs it with libcurl on a thread of its own, and posts the
 * result back as a main-thread task. An accepted request passes through `get`, then `fetch` and
 * the optional worker step on the new thread, then `deliver`; a refused one goes straight to
 * `deliver`. Workers never touch the registry, which therefore has no lock; they share only the
 * atomics of their `Job`. `cancelAll` joins the workers and raises the generation, which turns
 * results already posted into no-ops.
 */
#include "platform/media/WebDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/engine/MainThread.h"
#include "platform/engine/Statics.h"

namespace glimora::media {
namespace {

constexpr std::size_t MAX_ADDRESS = 2048;
constexpr double MAX_TIMEOUT = 600.0;
constexpr double MAX_CONNECT_SECONDS = 10.0;
constexpr int MAX_REDIRECTS = 20;

// The main thread sets `cancel` and the worker polls it; the worker sets `finished` as its last
// act, which tells `reap` that a join will not block for long.
struct Job {
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  std::thread thread;
};

struct Registry {
  std::vector<std::shared_ptr<Job>> jobs;
  // Each request carries the value current at its start; a posted result whose value no longer
  // matches is dropped.
  std::uint64_t generation = 0;
  std::size_t undelivered = 0;  // results not yet handed over

  // Joins before erasing, because destroying a std::thread that is still joinable terminates the
  // program.
  void reap() {
    std::erase_if(jobs, [](const std::shared_ptr<Job>& j) {
      if (!j->finished) return false;
      if (j->thread.joinable()) j->thread.join();
      return true;
    });
  }
  // Flags every job before the first join, so the transfers wind down together instead of one
  // after another. A worker step already running is waited for to its end.
  void stopAll() {
    for (auto& j : jobs)
      j->cancel = true;
    for (auto& j : jobs)
      if (j->thread.joinable()) j->thread.join();
    jobs.clear();
  }
  ~Registry() { stopAll(); }
};

Registry& registry() {
  static Registry r;
  return r;
}

engine::StaticsReset resetDownloads{"WebDownload", [] { WebDownload::cancelAll(); }};

// curl_global_init has to be done before worker threads use curl, so `get` calls this before it
// starts one.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// What the curl callbacks see of a transfer. The pointers are borrowed from `fetch` and its
// caller, and stay valid until curl_easy_perform returns.
struct Transfer {
  std::vector<std::uint8_t>* body;
  std::size_t maxBytes;
  bool tooLarge = false;
  const std::atomic<bool>* cancel;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Counts the bytes that really arrive, so the limit also holds when the server announces no
  // length. A body of exactly `maxBytes` passes.
  if (t->body->size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // abandons the transfer
  }
  t->body->insert(t->body->end(), data, data + n);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which `fetch` reports as
  // cancelled.
  return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

// Runs on the worker thread.
DownloadResult fetch(const std::string& url, const DownloadOptions& options,
                     const std::atomic<bool>& cancel) {
  DownloadResult result;
  result.url = url;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "download of " + url + " failed: the transfer could not be set up";
    return result;
  }
  char errorText[CURL_ERROR_SIZE] = {0};
  Transfer transfer{&result.body, options.maxBytes, false, &cancel};
  const auto timeoutMs = static_cast<long>(options.timeoutSeconds * 1000.0);
  // Connecting gets the shorter of the whole timeout and 10 s: a timeout of 20 s gives 10000 ms
  // here, one of 5 s gives 5000 ms.
  const auto connectMs =
      static_cast<long>(std::min(options.timeoutSeconds, MAX_CONNECT_SECONDS) * 1000.0);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  // Keeps curl from using signals for its timeouts, since signals act on the whole process and
  // transfers run on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Glimora/1.0");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Curl skips the progress callback unless this is 0, and `cancel` would then go unnoticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  // The string belongs to the curl handle, so it is copied before the cleanup below.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    result.contentType = type;
  }
  curl_easy_cleanup(curl);

  const std::string limit = std::to_string(options.maxBytes);
  // Tested first because a stop from `onData` reaches curl as a plain write error; only the flag
  // tells that the size was the cause.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "download of " + url + " abandoned: the body is larger than " + limit + " bytes";
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    result.error = "download of " + url + " was cancelled";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.error =
        "download of " + url + " timed out after " + std::to_string(options.timeoutSeconds) + " s";
  } else if (code != CURLE_OK) {
    result.error = "download of " + url +
                   " failed: " + (errorText[0] ? std::string(errorText) : curl_easy_strerror(code));
  } else if (result.status >= 400) {
    result.error =
        "download of " + url + " failed: the server answered HTTP " + std::to_string(result.status);
  } else {
    result.ok = true;
  }
  // A failure carries no partial body or error page, but keeps its status and content type.
  if (!result.ok) result.body.clear();
  return result;
}

// Hands a result to `done` in a later frame, unless a clean slate came in between.
void deliver(std::uint64_t generation, WebDownload::Done done, DownloadResult result) {
  engine::MainThread::post(
      [generation, done = std::move(done), result = std::move(result)]() mutable {
        Registry& r = registry();
        if (generation != r.generation) return;
        // Lowered before `done` runs, so `inFlight` asked from inside the callback no longer
        // counts this request.
        if (r.undelivered > 0) --r.undelivered;
        if (done) done(std::move(result));
      });
}

}  // namespace

std::string WebDownload::checkAddress(const std::string& url) {
  if (url.empty()) return "the address is empty";
  if (url.size() > MAX_ADDRESS) {
    return "the address is longer than " + std::to_string(MAX_ADDRESS) + " characters";
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F)
      return "the address \"" + url + "\" has a space or control character";
  }
  initCurl();
  CURLU* u = curl_url();
  if (!u) return "the address could not be read";
  std::string why;
  // With flags 0 curl does not guess a scheme, so "example.com/a.png" is refused here.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    why = "\"" + url + "\" is not a web address";
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
      why = "\"" + url + "\" has no scheme";
    } else if (const std::string s = lower(scheme); s != "http" && s != "https") {
      why = "\"" + url + "\" is not an http or https address";
    } else if (curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host || !*host) {
      why = "\"" + url + "\" has no host";
    }
    // Both strings are the caller's to free; one that was never filled is still null, which
    // curl_free accepts.
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return why;
}

void WebDownload::get(const std::string& url, const DownloadOptions& options, Done done) {
  get(url, options, WorkerStep{}, std::move(done));
}

void WebDownload::get(const std::string& url, const DownloadOptions& options, WorkerStep onWorker,
                      Done done) {
  Registry& r = registry();
  r.reap();
  // Counted before the checks, because refused requests also go through `deliver`, which counts
  // them down again.
  ++r.undelivered;
  std::string why = checkAddress(url);
  if (why.empty() && options.maxBytes == 0) why = "the size limit is 0 bytes";
  if (why.empty() && (!std::isfinite(options.timeoutSeconds) || options.timeoutSeconds <= 0.0 ||
                      options.timeoutSeconds > MAX_TIMEOUT)) {
    why = "the timeout must be above 0 and at most " + std::to_string(MAX_TIMEOUT) + " s";
  }
  if (why.empty() && (options.maxRedirects < 0 || options.maxRedirects > MAX_REDIRECTS)) {
    why = "the redirect limit must be from 0 to " + std::to_string(MAX_REDIRECTS);
  }
  if (!why.empty()) {
    DownloadResult refused;
    refused.url = url;
    refused.error = "download refused: " + why;
    // Posting the refusal keeps `done` from running inside this call, so callers see one order of
    // events for success and failure.
    deliver(r.generation, std::move(done), std::move(refused));
    return;
  }
  initCurl();
  auto job = std::make_shared<Job>();
  const std::uint64_t generation = r.generation;
  // The thread holds a plain pointer to its job. The registry owns the job until the thread is
  // joined, so the pointer outlives its use, and the job cannot be destroyed from its own thread.
  job->thread = std::thread([job = job.get(), url, options, generation, done = std::move(done),
                             onWorker = std::move(onWorker)] {
    DownloadResult result = fetch(url, options, job->cancel);
    if (result.ok && onWorker && !job->cancel) onWorker(result);
    if (!job->cancel) deliver(generation, done, std::move(result));
    job->finished = true;
  });
  r.jobs.push_back(std::move(job));
}

std::size_t WebDownload::inFlight() {
  return registry().undelivered;
}

void WebDownload::cancelAll() {
  Registry& r = registry();
  // Once the joins are done no worker can post any more. What was posted earlier still carries the
  // old generation and will not lower the count, hence the reset to 0.
  r.stopAll();
  ++r.generation;
  r.undelivered = 0;
}

}  // namespace glimora::media
