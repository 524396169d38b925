#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace quillon::testing {

inline constexpr int kWaitMs = 5000;

// Runs the event loop until `done` holds; false when `timeoutMs` passed first.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
  QTimer wake;  // the loop wakes at least this often to look at `done`
  wake.start(5);
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// A protocol client on the test's own event loop.
class Client {
 public:
  explicit Client(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

  void Send(const QByteArray& bytes) { socket.write(bytes); }

  // False when the connection is not made within the usual wait.
  bool WaitConnected() {
    return WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  }

  // Everything received once it holds `count` newlines.
  std::string Receive(int count) {
    const bool enough = WaitFor(
        [&] { return Lines() >= count || socket.state() != QAbstractSocket::ConnectedState; },
        kWaitMs);
    EXPECT_TRUE(enough) << "waited for " << count << " lines, got " << received.count('\n');
    received.append(socket.readAll());
    return received.toStdString();
  }

  bool WaitClosed() {
    const bool closed =
        WaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    received.append(socket.readAll());
    return closed;
  }

  QTcpSocket socket;
  QByteArray received;

 private:
  int Lines() {
    received.append(socket.readAll());
    return static_cast<int>(received.count('\n'));
  }
};

}  // namespace quillon::testing
