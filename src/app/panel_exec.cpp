/*
 * Finds the window program beside this one or under libexec, and replaces this process with it.
 */
#include "app/panel_exec.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace quillon {

std::vector<std::string> PanelProgramCandidates(const std::string& selfPath) {
  const std::size_t slash = selfPath.find_last_of('/');
  // "/usr/bin/quillon" gives "/usr/bin/quillon-panel", then
  // "/usr/bin/../libexec/quillon/quillon-panel"; a path with no slash looks in ".".
  const std::string dir = slash == std::string::npos ? std::string(".") : selfPath.substr(0, slash);
  return {dir + "/" + kPanelProgram, dir + "/../libexec/quillon/" + kPanelProgram};
}

void ExecPanelProgram(char** argv, std::string* error) {
  std::array<char, 4096> self{};
  // readlink does not end the name with a NUL, so one byte is kept back and the string is built
  // from n.
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    *error = std::string("cannot find this program's path: ") + std::strerror(errno);
    return;
  }
  const std::vector<std::string> candidates =
      PanelProgramCandidates(std::string(self.data(), static_cast<std::size_t>(n)));
  for (const std::string& path : candidates) {
    // Only the first executable candidate is tried: if its exec fails, the function returns
    // without trying the next.
    if (::access(path.c_str(), X_OK) == 0) {
      // argv[0] stays as the user gave it: it names the application (box titles).
      ::execv(path.c_str(), argv);
      *error = "cannot start " + path + ": " + std::strerror(errno);
      return;
    }
  }
  *error = std::string("cannot find the window program ") + kPanelProgram + " (looked in " +
           candidates[0] + " and " + candidates[1] + ")";
}

}  // namespace quillon
