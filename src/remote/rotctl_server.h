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

#include "remote/rotctl_protocol.h"

class QTcpSocket;

namespace quillon::remote {

// What runs a parsed command: the panel, in its turn on its own thread.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // `command` is one the parser accepted. `answer` is called later, in the server's
  // thread, exactly once (not at all if the runner goes first).
  virtual void Execute(const Command& command, std::function<void(Reply)> answer) = 0;
};

// The rotctld service. It reads each client's lines, parses them and hands the
// commands to the runner as they arrive; each client's answers go out in the order of
// its commands, whatever order the runner answers them in. The socket code knows no
// command. Sockets never block: a client that stops reading is closed once its unread
// answers pass a bound, and the others are served meanwhile.
class RotctlServer {
 public:
  static constexpr int kMaxClients = 16;
  static constexpr qint64 kMaxPendingOutput = 64 * 1024;
  // Past this many unanswered commands a client's input stays in its socket, so a
  // flood waits in TCP instead of in the panel's queue.
  static constexpr int kMaxQueuedPerClient = 16;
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
  // One command of a client, answered or not yet.
  struct Pending {
    std::uint64_t serial = 0;
    std::string response;
    bool answered = false;
    bool closeAfter = false;
  };
  struct Client {
    QTcpSocket* socket = nullptr;
    QByteArray input;
    std::deque<Pending> pending;
    std::uint64_t nextSerial = 1;
    bool closing = false;  // no more input is read; closes once its commands are answered
  };

  void OnNewConnection();
  void Refuse(QTcpSocket* socket);
  // Hands over the client's next whole line; false when none is there yet.
  bool TakeLine(std::uint64_t id, Client& client);
  void Drain(std::uint64_t id);
  void DrainLines(std::uint64_t id);
  void Submit(std::uint64_t id, Client& client, Command command, bool closeAfter);
  void Answer(std::uint64_t id, std::uint64_t serial, std::string response);
  // Sends the answers at the front of the client's queue that are ready, in order.
  void Flush(std::uint64_t id);
  void Send(Client& client, const std::string& text);
  void Close(Client& client);
  void Forget(std::uint64_t id);
  Client* Find(std::uint64_t id);

  CommandRunner& runner_;
  QTcpServer server_;
  std::map<std::uint64_t, Client> clients_;
  std::uint64_t nextId_ = 1;
  bool draining_ = false;
};

}  // namespace quillon::remote
