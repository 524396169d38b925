#pragma once

#include <string>
#include <vector>

namespace quillon {

// The window is a program of its own, so that `quillon` links no X or GL library
// and runs headless on a machine without them: `quillon` execs it with the same
// arguments. It lies next to `quillon` in the build tree and under
// ../libexec/quillon/ when installed.
inline constexpr char kPanelProgram[] = "quillon-panel";

// Where to look for the window program, in order, given the path of `quillon`.
std::vector<std::string> PanelProgramCandidates(const std::string& selfPath);

// Replaces this process with the window program; returns only when that failed,
// with the reason in `error`.
void ExecPanelProgram(char** argv, std::string* error);

}  // namespace quillon
