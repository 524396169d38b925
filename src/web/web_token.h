#pragma once

// The secret a browser must show before it gets the control page: made once from
// the kernel's random generator, kept in a file only its owner can read, and
// carried by the browser in a cookie after the first visit with ?token=...

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::web {

inline constexpr std::size_t kTokenBytes = 32;  // 256 bits, written as 64 hex digits
inline constexpr std::size_t kTokenTextLength = 2 * kTokenBytes;
inline constexpr std::string_view kTokenFileName = "web_token";
inline constexpr std::string_view kTokenQueryName = "token";
inline constexpr std::string_view kTokenCookieName = "quillon_token";

// ---- where the file lives ----

enum class TokenOwner { Window, Service };

// The environment values that decide the folder; an empty string is an unset one.
struct TokenEnvironment {
  std::string xdgConfigHome;
  std::string home;
  std::string stateDirectory;  // set by systemd for a unit with StateDirectory=
};

TokenEnvironment ProcessEnvironment();

// The window: $XDG_CONFIG_HOME/quillon, else $HOME/.config/quillon. The service:
// $STATE_DIRECTORY (its first entry), else the window's rule. Relative paths do not
// count (as XDG says); empty when no absolute path is left.
std::string TokenFolder(TokenOwner owner, const TokenEnvironment& env);

// ---- the secret ----

// 64 lowercase hex digits from getrandom(2) (/dev/urandom where it is missing);
// empty when the kernel gives no random bytes.
std::string GenerateToken();

// 64 lowercase hex digits and nothing else.
bool IsTokenText(std::string_view text);

enum class TokenOrigin {
  Loaded,    // the file held a good token
  Created,   // there was no file
  Replaced,  // the file was unsafe or unreadable as a token: a new token took its place
  Refused,   // nothing usable; see error
};

struct TokenFile {
  TokenOrigin origin = TokenOrigin::Refused;
  std::string token;  // empty when refused
  std::string path;
  std::string note;  // why a file was replaced, or why everything was refused
};

// Loads <folder>/web_token, or makes it. The folder is created (0700, with missing
// parents) when absent; an existing one must be a directory of this user that no one
// else may write into, else everything is refused. The file: a symbolic link, a
// non-regular file or one of another user is refused and left alone; a regular file of
// ours whose mode is not exactly 0600 (its token may have been read) or that holds no
// token is replaced, atomically, by a new token in a 0600 file.
TokenFile LoadOrCreateToken(const std::string& folder);

// ---- checking what a browser sends ----

// True when `given` equals `expected`, in a time that depends on the length of
// `expected` only. An empty `expected` matches nothing.
bool TokensEqual(std::string_view given, std::string_view expected);

// The value of the one "token" parameter of a URL query ("a=1&token=..."; a leading
// '?' is allowed). Empty when there is none, when there are several, or when the
// value is no token text.
std::optional<std::string_view> TokenFromQuery(std::string_view query);

// The value of the first quillon_token cookie in a Cookie header value
// ("a=b; quillon_token=..."), double quotes removed. Empty when there is none or it
// is no token text.
std::optional<std::string_view> TokenFromCookie(std::string_view cookieHeader);

// The Set-Cookie header value that hands the token to the browser: not readable by
// scripts, never sent by another site's request, for the whole server.
std::string TokenSetCookie(std::string_view token, bool secure = false);

}  // namespace quillon::web
