#pragma once

// The control page's files as the server hands them out: the URL path, where the
// file is among the compiled-in resources, and the headers it goes with.

#include <span>
#include <string_view>

namespace quillon::web {

struct PageFile {
  std::string_view urlPath;      // "/" for the page itself
  std::string_view resource;     // a Qt resource path (":/web/...")
  std::string_view contentType;  // with its charset where it is text
};

std::span<const PageFile> PageFiles();

// The file served at `urlPath` (without the query), or null.
const PageFile* FindPageFile(std::string_view urlPath);

// Where the page's WebSocket is, on the same host and port as the page.
inline constexpr std::string_view kPageSocketPath = "/ws";

// Content-Security-Policy for every page response: the page's own files and its own
// WebSocket, nothing inline, nothing from elsewhere, never inside another site's frame.
inline constexpr std::string_view kPageSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace quillon::web
