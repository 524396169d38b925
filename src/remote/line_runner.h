#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "panel/line_panel.h"
#include "remote/panel_remote.h"
#include "remote/rotctl_server.h"

namespace quillon::remote {

// The service's commands as jobs of the panel on its line thread. `S` is a stop: it
// goes before anything queued and overtakes what waits on the line; a command that
// moves an axis waits its turn and is dropped when a stop of that axis overtakes it
// (answered as done: it ends as if it had run and then been stopped, as rotctld's
// answers one after the other say). Commands that need nothing of the line are
// answered at once.
class LineRunner : public CommandRunner {
 public:
  // A get_pos that needs a read is answered by then, with RPRT -6 if the read has not
  // come back: within a client's own time-out (Hamlib's NET client waits 2 s), so a
  // late answer is never read as the answer to its next command.
  static constexpr std::chrono::milliseconds kReadAnswerDeadline{1500};

  // `context` lives in the server's thread; answers are given there.
  LineRunner(LinePanel& panel, QObject* context, RemoteSettings settings);

  void Execute(const Command& command, std::function<void(Reply)> answer) override;

  // Set up before the first command: its clock is read on the line thread.
  PanelRemote& remote() { return *remote_; }

 private:
  PanelListener listener_;  // told nothing: answers come with each job
  PanelClient client_;
  QObject* context_;
  std::shared_ptr<PanelRemote> remote_;
};

// The axes a command would set moving (a stop that overtakes it drops it).
AxisMask AxesMoved(const Command& command);

}  // namespace quillon::remote
