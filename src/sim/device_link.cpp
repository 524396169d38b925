/*
 * Points a symbolic link at a target by creating it under a temporary name and renaming it over
 * the link, so the link changes in one step, and a path held by anything other than a link is left
 * alone. RemoveLinkTo deletes the link only while it still points at the given target. Failures
 * come back as text naming the call and errno's message.
 */
#include "sim/device_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qm4sim {
namespace {

constexpr char kNotALink[] = ": exists and is not a symbolic link";

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string TemporaryName(const std::string& link) {
  static std::atomic<unsigned> serial{0};
  // The process id and an atomic counter keep temporary names apart across processes and threads.
  return link + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
}

bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) {
    *error = what + ": " + std::strerror(errno);
  }
  return false;
}

}  // namespace

bool PointLinkAt(const std::string& link, const std::string& target, std::string* error) {
  if (Exists(link) && !IsSymbolicLink(link)) {
    if (error != nullptr) {
      *error = link + kNotALink;
    }
    return false;
  }
  const std::string temporary = TemporaryName(link);
  if (::symlink(target.c_str(), temporary.c_str()) != 0) {
    return Fail(error, "symlink " + temporary);
  }
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    // Fail runs before unlink so that errno still belongs to rename.
    const bool failed = Fail(error, "rename " + temporary + " to " + link);
    ::unlink(temporary.c_str());
    return failed;
  }
  return true;
}

void RemoveLinkTo(const std::string& link, const std::string& target) {
  char points[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), points, sizeof points);
  // readlink adds no terminator, so the string is built from the returned length.
  if (n > 0 && std::string(points, static_cast<std::size_t>(n)) == target) {
    ::unlink(link.c_str());
  }
}

}  // namespace qm4sim
