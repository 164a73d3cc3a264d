// MayStoreAnswer and its header parsing: Cache-Control directives, Vary field names, user info.
#include "web/cache_policy.h"

#include <string_view>

#include "base/ascii.h"

namespace picsheet {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the header lists' elements ("#element" of the HTTP grammar): the name of each element,
// lower-cased, with its "=value" (a token or a quoted string) stepped over, so that a quoted
// argument such as no-cache="no-store, x" never counts as directives of its own.
std::vector<std::string> ElementNames(const std::vector<std::string>& values) {
  std::vector<std::string> names;
  for (const std::string& value : values) {
    std::size_t i = 0;
    const std::size_t end = value.size();
    while (i < end) {
      while (i < end && (IsBlank(value[i]) || value[i] == ',')) ++i;
      if (i == end) break;
      const std::size_t start = i;
      while (i < end && value[i] != ',' && value[i] != '=' && value[i] != '"' && !IsBlank(value[i]))
        ++i;
      if (i > start)
        names.push_back(AsciiLowerCase(std::string_view(value).substr(start, i - start)));
      // Whatever follows the name up to the next comma outside quotes is its argument (or junk).
      bool quoted = false;
      for (; i < end && (quoted || value[i] != ','); ++i) {
        if (value[i] == '"') {
          quoted = !quoted;
        } else if (quoted && value[i] == '\\' && i + 1 < end) {
          ++i;
        }
      }
    }
  }
  return names;
}

bool ForbidsStoring(const std::vector<std::string>& cacheControl) {
  for (const std::string& name : ElementNames(cacheControl)) {
    if (name == "no-store") return true;
  }
  return false;
}

bool VariesOnlyByEncoding(const std::vector<std::string>& vary) {
  for (const std::string& name : ElementNames(vary)) {
    if (name != "accept-encoding") return false;
  }
  return true;
}

bool CanBeHeaderValue(const std::string& value) {
  return !value.empty() && value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// True when the address's authority holds user information ("http://user:pass@host/..."), which
// must not end up in a file on disk.
bool HasCredentials(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::size_t start = scheme + 3;
  const std::size_t authorityEnd = url.find_first_of("/?#", start);
  const std::string_view authority = std::string_view(url).substr(
      start, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - start);
  return authority.find('@') != std::string_view::npos;
}

}  // namespace

bool MayStoreAnswer(const AnswerFacts& facts, std::uint64_t maxAnswerBytes) {
  return facts.method == "GET" && facts.status == 200 &&
         (CanBeHeaderValue(facts.etag) || CanBeHeaderValue(facts.lastModified)) &&
         !ForbidsStoring(facts.cacheControl) && VariesOnlyByEncoding(facts.vary) &&
         !HasCredentials(facts.url) && facts.bodyBytes <= maxAnswerBytes;
}

std::vector<std::string> RevalidationHeaders(const std::string& etag,
                                             const std::string& lastModified) {
  std::vector<std::string> headers;
  if (CanBeHeaderValue(etag)) headers.push_back("If-None-Match: " + etag);
  if (CanBeHeaderValue(lastModified)) headers.push_back("If-Modified-Since: " + lastModified);
  return headers;
}

}  // namespace picsheet
