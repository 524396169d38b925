#pragma once

#include <string>

namespace qm4sim {

// A stable name for the simulated device, as udev keeps /dev/serial/by-id/... for a
// USB adapter: a symbolic link that follows the device across unplug and plug.

// Points `link` at `target`, replacing an older link atomically (a new link under a
// temporary name, then renamed over it), so a watcher never sees it missing. Refuses
// to replace anything that is not a symbolic link.
bool PointLinkAt(const std::string& link, const std::string& target, std::string* error);

// Removes `link` when it still points at `target`; leaves anything else alone.
void RemoveLinkTo(const std::string& link, const std::string& target);

}  // namespace qm4sim
