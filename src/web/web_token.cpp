/*
 * Makes the browser token and reads it back from what a browser sends. GenerateToken fills
 * kTokenBytes from getrandom, turning to /dev/urandom only when that call is missing, and writes
 * each byte as two lowercase hex digits. TokenFromQuery and TokenFromCookie cut their input apart
 * with TakePart and NameAndValue, and pass the value through IfToken, so only text that
 * IsTokenText accepts comes back. TokensEqual then compares that value with the expected token.
 * TokenFolder picks the token's folder from the environment values and accepts only absolute
 * paths.
 */
#include "web/web_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace quillon::web {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Short reads are resumed and EINTR is retried; end of file or any other error stops the loop, so
// the result is true only when all `size` bytes arrived.
bool FillFromUrandom(unsigned char* data, std::size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == size;
}

bool FillRandom(unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // getrandom may return fewer bytes than asked, so each call continues at `data + done`.
    const ssize_t n = ::getrandom(data + done, size - done, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // When the kernel has no getrandom, the whole buffer is filled again from /dev/urandom, and
    // any bytes already written are overwritten.
    if (n < 0 && errno == ENOSYS) {
      return FillFromUrandom(data, size);
    }
    // A zero return counts as failure, so the loop cannot spin without making progress.
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Splits "name=value" at its first '='; a part without one has an empty value.
std::pair<std::string_view, std::string_view> NameAndValue(std::string_view part) {
  const std::size_t eq = part.find('=');
  if (eq == std::string_view::npos) {
    return {part, {}};
  }
  return {part.substr(0, eq), part.substr(eq + 1)};
}

std::optional<std::string_view> IfToken(std::string_view value) {
  if (!IsTokenText(value)) {
    return std::nullopt;
  }
  return value;
}

// The first part of `text` up to `separator`, and the rest after it.
std::string_view TakePart(std::string_view& text, char separator) {
  // With no separator, `end` is npos: the whole text is the part and the rest becomes empty, which
  // ends the callers' loops. For example, "a=1&token=x" gives "a=1" and leaves "token=x".
  const std::size_t end = text.find(separator);
  const std::string_view part = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return part;
}

}  // namespace

std::string GenerateToken() {
  std::array<unsigned char, kTokenBytes> bytes{};
  if (!FillRandom(bytes.data(), bytes.size())) {
    return {};
  }
  std::string text;
  text.reserve(kTokenTextLength);
  for (const unsigned char b : bytes) {
    // High nibble first: the byte 0xa7 becomes "a7".
    text.push_back(kHexDigits[b >> 4]);
    text.push_back(kHexDigits[b & 0x0f]);
  }
  return text;
}

bool IsTokenText(std::string_view text) {
  if (text.size() != kTokenTextLength) {
    return false;
  }
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool TokensEqual(std::string_view given, std::string_view expected) {
  // Every byte of `expected` is looked at whatever differs, so the time says nothing
  // about how much of a guess was right.
  volatile unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Bytes that `given` lacks compare as zero, and the length check above has already marked the
    // mismatch. Bytes of `given` past the end of `expected` are never read.
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference = difference | (g ^ static_cast<unsigned char>(expected[i]));
  }
  return difference == 0 && !expected.empty();
}

std::optional<std::string_view> TokenFromQuery(std::string_view query) {
  if (!query.empty() && query.front() == '?') {
    query.remove_prefix(1);
  }
  std::optional<std::string_view> found;
  int count = 0;
  while (!query.empty()) {
    const auto [name, value] = NameAndValue(TakePart(query, '&'));
    if (name == kTokenQueryName) {
      ++count;
      found = value;
    }
  }
  // Duplicates are refused even when their values agree: "?token=X&token=X" gives a count of 2.
  if (count != 1) {
    return std::nullopt;
  }
  return IfToken(*found);
}

std::optional<std::string_view> TokenFromCookie(std::string_view cookieHeader) {
  while (!cookieHeader.empty()) {
    const auto [name, value] = NameAndValue(Trim(TakePart(cookieHeader, ';')));
    // The name is trimmed again because trimming the whole part leaves any blanks before '=', as
    // in "quillon_token = X".
    if (Trim(name) != kTokenCookieName) {
      continue;
    }
    std::string_view v = Trim(value);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
      v = v.substr(1, v.size() - 2);
    }
    // Only the first cookie with this name decides; a bad value here is not rescued by a later
    // cookie.
    return IfToken(v);
  }
  return std::nullopt;
}

std::string TokenSetCookie(std::string_view token, bool secure) {
  std::string value(kTokenCookieName);
  value += '=';
  value += token;
  value += "; HttpOnly; SameSite=Strict; Path=/";
  if (secure) {
    value += "; Secure";
  }
  return value;
}

TokenEnvironment ProcessEnvironment() {
  const auto get = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
  };
  // An unset variable and an empty one both become an empty string.
  return TokenEnvironment{get("XDG_CONFIG_HOME"), get("HOME"), get("STATE_DIRECTORY")};
}

std::string TokenFolder(TokenOwner owner, const TokenEnvironment& env) {
  if (owner == TokenOwner::Service) {
    // systemd lists one path per StateDirectory= entry, separated by ':'.
    std::string_view dirs = env.stateDirectory;
    // Only the first entry counts: "/var/lib/a:/var/lib/b" gives "/var/lib/a".
    const std::string_view first = TakePart(dirs, ':');
    if (!first.empty() && first.front() == '/') {
      return std::string(first);
    }
  }
  // A relative or empty value falls through to the next rule.
  if (!env.xdgConfigHome.empty() && env.xdgConfigHome.front() == '/') {
    return env.xdgConfigHome + "/quillon";
  }
  if (!env.home.empty() && env.home.front() == '/') {
    return env.home + "/.config/quillon";
  }
  return {};
}

}  // namespace quillon::web
