#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "remote/panel_remote.h"
#include "remote/rotctl_protocol.h"

class QTcpSocket;

namespace quillon::remote {

// The rotctld service on the panel's own event loop. It reads each client's lines,
// parses them and queues the commands of all clients in arrival order; the runner
// executes them one at a time, only between panel operations. The socket code
// knows no command. Sockets never block: a client that stops reading is closed
// once its unread answers pass a bound, and the others are served meanwhile.
class RotctlServer {
 public:
  static constexpr int kMaxClients = 16;
  static constexpr qint64 kMaxPendingOutput = 64 * 1024;
  // Past this many unanswered commands a client's input stays in its socket, so a
  // flood waits in TCP instead of in the queue.
  static constexpr int kMaxQueuedPerClient = 16;
  static constexpr int kBusyRetryMs = 5;
  // A closing client that does not take its last answers is cut off after this.
  static constexpr int kCloseGraceMs = 2000;

  explicit RotctlServer(CommandRunner& runner);
  ~RotctlServer();
  RotctlServer(const RotctlServer&) = delete;
  RotctlServer& operator=(const RotctlServer&) = delete;

  bool Listen(const QHostAddress& address, quint16 port, QString* error);
  QHostAddress Address() const { return server_.serverAddress(); }
  quint16 Port() const { return server_.serverPort(); }

  // Until the panel is up, connections wait in the listen backlog.
  void PauseAccepting() { server_.pauseAccepting(); }
  void ResumeAccepting() { server_.resumeAccepting(); }

  int ClientCount() const { return static_cast<int>(clients_.size()); }
  std::function<void(int)> onClientCountChanged;

 private:
  struct Client {
    QTcpSocket* socket = nullptr;
    QByteArray input;
    int queued = 0;
    bool closing = false;  // no more input is read; closes once its queue is answered
  };
  struct Pending {
    std::uint64_t clientId;
    Command command;
    bool closeAfter;
  };

  void OnNewConnection();
  void Refuse(QTcpSocket* socket);
  // Queues the client's next whole line; false when none is there yet.
  bool TakeLine(std::uint64_t id, Client& client);
  void Drain(std::uint64_t id);
  void Enqueue(std::uint64_t id, Client& client, Command command, bool closeAfter);
  void ScheduleRun();
  void RunNext();
  void Send(Client& client, const std::string& text);
  void Close(Client& client);
  void Forget(std::uint64_t id);
  Client* Find(std::uint64_t id);

  CommandRunner& runner_;
  QTcpServer server_;
  QTimer busyRetry_;
  std::map<std::uint64_t, Client> clients_;
  std::deque<Pending> queue_;
  std::uint64_t nextId_ = 1;
  bool runScheduled_ = false;
  bool running_ = false;
};

}  // namespace quillon::remote
