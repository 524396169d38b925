/*
 * Holds the fixed table of the page's files and looks one up by exact URL path, so a path not
 * listed, even one differing only by a trailing slash or case, finds nothing.
 */
#include "web/web_page.h"

#include <array>

namespace quillon::web {

namespace {

constexpr std::array kFiles{
    PageFile{"/", ":/web/index.html", "text/html; charset=utf-8"},
    PageFile{"/app.js", ":/web/app.js", "text/javascript; charset=utf-8"},
    PageFile{"/style.css", ":/web/style.css", "text/css; charset=utf-8"},
    PageFile{"/icon.svg", ":/web/icon.svg", "image/svg+xml"},
};

}  // namespace

std::span<const PageFile> PageFiles() {
  return kFiles;
}

const PageFile* FindPageFile(std::string_view urlPath) {
  for (const PageFile& file : kFiles) {
    if (file.urlPath == urlPath) {
      return &file;
    }
  }
  return nullptr;
}

}  // namespace quillon::web
