#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel/line_panel.h"
#include "web/web_messages.h"

namespace quillon::web {

// What the page shows of a view of the panel. `lineCameBack`: the line was lost since
// the page service started and is open again. `clients`: every client connected, pages
// and others.
WebView WebViewOf(const PanelView& view, bool lineCameBack, int clients);

// The control page for browsers: its files over HTTP and one WebSocket per page, on
// Qt HTTP Server and Qt WebSockets in the caller's thread. A page is one more client of
// the panel: its commands become the same jobs as the window's clicks (stops first),
// and it is pushed each view the panel makes and each message it raises.
//
// Nobody else gets in: every request and the WebSocket handshake must carry the token
// (a cookie, set by the first visit with ?token=...); without it the answer is 403 and
// nothing else. The handshake must also come from the page's own origin. Nothing that
// changes the panel travels over HTTP: only the WebSocket carries commands.
//
// A jog from a page is held by that page: while it holds one, a frame must come at
// least every kHeartbeatTimeout, or the axis is stopped (a closed tab, a lost network, a
// locked phone); a page that goes stops what it holds at once.
class WebService : public PanelListener {
 public:
  static constexpr int kMaxPages = 16;
  static constexpr std::chrono::milliseconds kHeartbeatTimeout{500};
  // Commands of one page waiting on the panel; beyond them, all but stops are refused.
  static constexpr int kMaxWaitingCommands = 32;
  // What one connection may hold unread (a request is a few hundred bytes; a page's
  // frames are far smaller), how many may be open at once, and how long one that is not
  // a page's may stay quiet: a client that sends too much or nothing costs no more.
  static constexpr qint64 kMaxUnreadBytes = 64 * 1024;
  static constexpr int kMaxConnections = 64;
  static constexpr std::chrono::milliseconds kQuietConnection{10000};

  WebService(LinePanel& panel, std::string token);
  ~WebService() override;
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // False with a message in `error` when the address cannot be served. Port 0: one the
  // system chooses (Served() names it).
  bool Listen(const std::string& host, int port, std::string* error);
  // How long a connection that is not a page's may stay quiet (tests shorten it);
  // before Listen().
  void SetQuietConnection(std::chrono::milliseconds quiet) { quiet_ = quiet; }
  // "HOST:PORT" served.
  std::string Served() const;
  // The address to open in a browser, the token in it.
  std::string PageUrl() const;

  // Connections wait in the backlog meanwhile (while the window asks for its port).
  void PauseAccepting();
  void ResumeAccepting();

  int PageCount() const;
  // Clients of the panel that are not pages (the rotctld service's), counted among the
  // "other clients" every page shows.
  void SetOtherClients(int count);

  // What the service has to say, one line each: pages coming and going, refused
  // requests, axes stopped for a page that went quiet.
  std::function<void(const std::string&)> onLog;
  std::function<void(int)> onPageCountChanged;

  // PanelListener.
  void OnView(const PanelView& view) override;
  void OnMessage(const std::string& text) override;

 private:
  class Gate;
  class Http;
  struct Page;

  void Accept();
  void OnFrame(const std::shared_ptr<Page>& page, const std::string& frame);
  void Run(const std::shared_ptr<Page>& page, const WebCommand& command);
  void Post(const std::shared_ptr<Page>& page, Job job);
  // Stops every axis `page` holds, saying why in the log when `why` is not empty.
  void LetGo(Page& page, const std::string& why);
  void PagesChanged(const std::string& what);
  void Gone(const std::shared_ptr<Page>& page);
  void SendState();
  void Send(Page& page, const std::string& message);
  void Log(const std::string& line);

  QObject context_;  // where the panel's answers and the sockets' signals arrive
  std::unique_ptr<Http> http_;
  PanelClient client_;
  std::string token_;
  std::vector<std::shared_ptr<Page>> pages_;
  PanelView view_;
  bool haveView_ = false;
  bool lineWasLost_ = false;
  int otherClients_ = 0;
  std::chrono::milliseconds quiet_ = kQuietConnection;
  std::string lastState_;
  std::uint64_t nextNotice_ = 1;
};

}  // namespace quillon::web
