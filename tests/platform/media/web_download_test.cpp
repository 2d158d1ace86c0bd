// Web download against a server on 127.0.0.1: bodies, statuses, the size cap, the timeout,
// the schemes it refuses before sending anything, redirects, and clean slates.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/cloud/services_test_support.h"
#include "platform/engine/MainThread.h"
#include "platform/media/WebDownload.h"
#include "platform/media/local_http_server.h"

namespace glimora {
namespace {

using media::DownloadOptions;
using media::DownloadResult;
using media::WebDownload;
using Server = testing::LocalHttpServer;

// Downloads run against a local server that each test fills with routes, and their results come
// back through the main thread's queue. WebDownload::get returns at once and the callback runs
// only when MainThread::runPending is called, so the tests pump that queue themselves, mostly
// through fetch. The server counts the requests it receives, which lets a test tell a refusal made
// before sending from a failed transfer. Transfers in flight are shared static state of
// WebDownload, read with inFlight and dropped with cancelAll.
class WebDownloadTest : public testing::ServicesTest {
 protected:
  // Fetches and waits (in real time, bounded) for the result on the main thread.
  DownloadResult fetch(const std::string& url, DownloadOptions options = {}) {
    std::optional<DownloadResult> got;
    WebDownload::get(url, options, [&](DownloadResult r) { got = std::move(r); });
    // Refused addresses pass through here too, so this also holds them to answering later rather
    // than inside get.
    EXPECT_FALSE(got) << "delivered inside the call";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      // Sleeping only when nothing was waiting keeps the loop from spinning without delaying
      // queued work.
      if (engine::MainThread::runPending() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(got) << "no result for " << url;
    // ASSERT macros cannot be used in a function that returns a value, so a missing result is
    // recorded as a failure and an empty one is returned.
    return got.value_or(DownloadResult{});
  }
  Server server;
};

TEST_F(WebDownloadTest, FetchesBodiesAndReportsStatuses) {
  // The length is 14: eight bytes of PNG signature and six of "-bytes". The size checks below rely
  // on it.
  server.route("/pic.png", 200, std::string("\x89PNG\r\n\x1a\n-bytes", 14),
               {{"Content-Type", "image/png"}});
  server.route("/moved", 302, "", {{"Location", "/pic.png"}});
  server.route("/gone", 410, "gone");

  DownloadResult ok = fetch(server.url("/pic.png"));
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.contentType, "image/png");
  EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()),
            std::string("\x89PNG\r\n\x1a\n-bytes", 14));

  // The redirect is followed inside the one download: the caller gets the 14 bytes of /pic.png,
  // not the empty 302 body.
  DownloadResult moved = fetch(server.url("/moved"));
  EXPECT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(moved.body.size(), 14u);

  // The first path has a route answering 410 and the second has no route. "HTTP 4" matches any 4xx
  // status, and the text "gone" must not reach the caller as a body.
  for (const char* path : {"/gone", "/nothing-here"}) {
    DownloadResult failed = fetch(server.url(path));
    EXPECT_FALSE(failed.ok) << path;
    EXPECT_TRUE(failed.body.empty());
    EXPECT_NE(failed.error.find("the server answered HTTP 4"), std::string::npos) << failed.error;
    EXPECT_NE(failed.error.find(path), std::string::npos) << "names the address: " << failed.error;
  }
  EXPECT_EQ(WebDownload::inFlight(), 0u);

  // Work on the transfer's thread sees the body first and may fail the result.
  std::optional<DownloadResult> got;
  // Written on the transfer's thread and read here only after got is set, by which time the step
  // has finished.
  bool stepRanOffMain = false;
  const auto mainThread = std::this_thread::get_id();
  WebDownload::get(
      server.url("/pic.png"), {},
      [&](DownloadResult& r) {
        // This callback takes the result by reference, so its changes are what the final callback
        // receives.
        stepRanOffMain = std::this_thread::get_id() != mainThread;
        r.ok = false;
        r.error = "not wanted: " + std::to_string(r.body.size()) + " bytes";
      },
      [&](DownloadResult r) { got = std::move(r); });
  // At most 20000 rounds of 100 microseconds, so about two seconds of sleep before the test gives
  // up.
  for (int i = 0; i < 20000 && !got; ++i) {
    if (engine::MainThread::runPending() == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(got);
  EXPECT_TRUE(stepRanOffMain);
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->error, "not wanted: 14 bytes");
}

TEST_F(WebDownloadTest, CapsTheSizeAndTheTime) {
  const std::string big(64 * 1024, 'x');
  server.route("/big", 200, big);
  // A server that says nothing of the length until the body runs over the cap.
  server.route("/big-unannounced", 200, big, {{"Content-Length", ""}});
  server.route("/slow", 200, "late", {}, 3.0);

  DownloadOptions small;
  // The body is 65536 bytes, far over this cap. One path can be refused by its announced length,
  // the other only while the body is arriving.
  small.maxBytes = 1000;
  for (const char* path : {"/big", "/big-unannounced"}) {
    DownloadResult r = fetch(server.url(path), small);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.error.find("larger than 1000 bytes"), std::string::npos) << r.error;
  }
  DownloadOptions enough;
  enough.maxBytes = big.size();
  EXPECT_TRUE(fetch(server.url("/big"), enough).ok) << "a body of exactly the cap is fine";

  DownloadOptions quick;
  quick.timeoutSeconds = 0.3;
  const auto started = std::chrono::steady_clock::now();
  // The server holds its answer for 3 s, so finishing in less shows that the 0.3 s limit ended the
  // transfer and not the reply.
  DownloadResult slow = fetch(server.url("/slow"), quick);
  EXPECT_FALSE(slow.ok);
  EXPECT_NE(slow.error.find("timed out"), std::string::npos) << slow.error;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(WebDownloadTest, RefusesOtherSchemesAndBadOptionsBeforeSending) {
  server.route("/to-file", 302, "", {{"Location", "file:///etc/passwd"}});
  struct Case {
    std::string url;
    const char* why;
  };
  for (const Case& c : {
           Case{"ftp://127.0.0.1/x", "not an http or https address"},
           Case{"file:///etc/passwd", "not an http or https address"},
           Case{"gopher://127.0.0.1:70/", "not an http or https address"},
           Case{"", "the address is empty"},
           Case{"http://exa mple.com/", "space or control character"},
           Case{"not a url at all", "space or control character"},
           Case{"http://", "not a web address"},
       }) {
    EXPECT_NE(WebDownload::checkAddress(c.url).find(c.why), std::string::npos)
        << c.url << ": " << WebDownload::checkAddress(c.url);
    DownloadResult r = fetch(c.url);
    EXPECT_FALSE(r.ok) << c.url;
    EXPECT_NE(r.error.find("download refused"), std::string::npos) << r.error;
  }
  // An empty string means the address is accepted. The scheme is compared without regard to case.
  EXPECT_EQ(WebDownload::checkAddress("HTTPS://Example.com/a?b=c"), "");

  DownloadOptions zero;
  zero.maxBytes = 0;
  EXPECT_NE(fetch(server.url("/x"), zero).error.find("size limit is 0"), std::string::npos);
  DownloadOptions forever;
  forever.timeoutSeconds = -1;
  EXPECT_NE(fetch(server.url("/x"), forever).error.find("timeout must be above 0"),
            std::string::npos);
  // This has to stand before the redirect test below, whose first request is legitimate and
  // counted.
  EXPECT_EQ(server.requests(), 0) << "nothing was sent for a refused request";

  // A redirect may not leave http and https either.
  DownloadResult redirected = fetch(server.url("/to-file"));
  EXPECT_FALSE(redirected.ok);
  // The one request is for /to-file itself; the redirect's target is never asked for from this
  // server.
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(WebDownloadTest, ACleanSlateDropsTransfersInFlight) {
  server.route("/slow", 200, "late", {}, 0.5);
  bool delivered = false;
  WebDownload::get(server.url("/slow"), {}, [&](DownloadResult) { delivered = true; });
  // The transfer counts as in flight as soon as get returns, and the half-second delay of the
  // route keeps it there until the cancel.
  EXPECT_EQ(WebDownload::inFlight(), 1u);
  WebDownload::cancelAll();
  EXPECT_EQ(WebDownload::inFlight(), 0u);
  for (int i = 0; i < 50; ++i) {
    engine::MainThread::runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace glimora
