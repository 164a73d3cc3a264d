// Which answers may be kept for revalidation, and the headers that revalidate them.
#include "web/cache_policy.h"

#include <gtest/gtest.h>

#include <functional>

namespace picsheet {
namespace {

constexpr std::uint64_t kLimit = 1000;

// A GET answered 200 with an ETag: the answer every row changes one thing of.
AnswerFacts Storable() {
  AnswerFacts facts;
  facts.url = "http://host/pics/a.jpg";
  facts.status = 200;
  facts.etag = "\"5f1-abc\"";
  facts.bodyBytes = 100;
  return facts;
}

TEST(MayStoreAnswerTest, KeepsOnlyValidatedFullAnswersThatAllowIt) {
  const struct {
    const char* what;
    std::function<void(AnswerFacts&)> change;
    bool storable;
  } cases[] = {
      {"a 200 with an ETag", [](AnswerFacts&) {}, true},
      {"a 200 with Last-Modified only",
       [](AnswerFacts& f) {
         f.etag.clear();
         f.lastModified = "Tue, 02 Jan 2024 10:00:00 GMT";
       },
       true},
      {"no validator", [](AnswerFacts& f) { f.etag.clear(); }, false},
      {"a validator no request can carry", [](AnswerFacts& f) { f.etag = "\"a\"\r\nX: y"; }, false},
      {"404", [](AnswerFacts& f) { f.status = 404; }, false},
      {"206 partial content", [](AnswerFacts& f) { f.status = 206; }, false},
      {"203 from a transforming proxy", [](AnswerFacts& f) { f.status = 203; }, false},
      {"HEAD", [](AnswerFacts& f) { f.method = "HEAD"; }, false},
      {"POST", [](AnswerFacts& f) { f.method = "POST"; }, false},
      {"no-store", [](AnswerFacts& f) { f.cacheControl = {"no-store"}; }, false},
      {"No-Store in capitals", [](AnswerFacts& f) { f.cacheControl = {"No-Store"}; }, false},
      {"no-store among directives",
       [](AnswerFacts& f) { f.cacheControl = {"max-age=60 ,  NO-STORE  , private"}; }, false},
      {"no-store in a second header",
       [](AnswerFacts& f) {
         f.cacheControl = {"public", "no-store"};
       },
       false},
      {"no-store with an argument", [](AnswerFacts& f) { f.cacheControl = {"no-store=\"x\""}; },
       false},
      {"no-cache and private (revalidated anyway)",
       [](AnswerFacts& f) { f.cacheControl = {"private, no-cache, max-age=0"}; }, true},
      {"no-store quoted in no-cache's argument",
       [](AnswerFacts& f) { f.cacheControl = {"no-cache=\"no-store\""}; }, true},
      {"no-store inside a quoted list",
       [](AnswerFacts& f) { f.cacheControl = {"private=\"Set-Cookie, no-store\", max-age=5"}; },
       true},
      {"an escaped quote does not end the argument",
       [](AnswerFacts& f) { f.cacheControl = {"x=\"a\\\", no-store\""}; }, true},
      {"no-store as part of a longer name",
       [](AnswerFacts& f) { f.cacheControl = {"no-storex, x-no-store"}; }, true},
      {"Vary: Accept-Encoding", [](AnswerFacts& f) { f.vary = {"Accept-Encoding"}; }, true},
      {"Vary in lower case with blanks",
       [](AnswerFacts& f) {
         f.vary = {" , accept-encoding ,", ""};
       },
       true},
      {"Vary: *", [](AnswerFacts& f) { f.vary = {"*"}; }, false},
      {"Vary: User-Agent", [](AnswerFacts& f) { f.vary = {"Accept-Encoding, User-Agent"}; }, false},
      {"Vary: Cookie in a second header",
       [](AnswerFacts& f) {
         f.vary = {"Accept-Encoding", "Cookie"};
       },
       false},
      {"user and password", [](AnswerFacts& f) { f.url = "http://user:pass@host/a.jpg"; }, false},
      {"a user name alone", [](AnswerFacts& f) { f.url = "https://user@host"; }, false},
      {"@ in the path", [](AnswerFacts& f) { f.url = "http://host/a@2x.jpg"; }, true},
      {"@ in the query", [](AnswerFacts& f) { f.url = "http://host?mail=a@b"; }, true},
      {"@ in the fragment", [](AnswerFacts& f) { f.url = "http://host#a@b"; }, true},
      {"a body at the limit", [](AnswerFacts& f) { f.bodyBytes = kLimit; }, true},
      {"a body over the limit", [](AnswerFacts& f) { f.bodyBytes = kLimit + 1; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerFacts facts = Storable();
    c.change(facts);
    EXPECT_EQ(MayStoreAnswer(facts, kLimit), c.storable);
  }
}

TEST(RevalidationHeadersTest, SendsBackEachValidatorTheAnswerHad) {
  const std::string date = "Tue, 02 Jan 2024 10:00:00 GMT";
  const struct {
    std::string etag;
    std::string lastModified;
    std::vector<std::string> headers;
  } cases[] = {
      {"\"v1\"", date, {"If-None-Match: \"v1\"", "If-Modified-Since: " + date}},
      {"W/\"v1\"", "", {"If-None-Match: W/\"v1\""}},
      {"", date, {"If-Modified-Since: " + date}},
      {"", "", {}},
      {"\"v1\"\r\nCookie: x", date, {"If-Modified-Since: " + date}},
      {std::string("\"v\0\"", 4), "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.etag + " / " + c.lastModified);
    EXPECT_EQ(RevalidationHeaders(c.etag, c.lastModified), c.headers);
  }
}

}  // namespace
}  // namespace picsheet
