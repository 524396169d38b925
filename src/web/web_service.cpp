#include "web/web_service.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <map>

#include "panel/line_side.h"
#include "panel/panel_exchange.h"
#include "panel/panel_jobs.h"
#include "web/web_page.h"
#include "web/web_token.h"

// The page's files live in a static library: naming their initialiser keeps them in.
static void InitPageResources() {
  Q_INIT_RESOURCE(page);
}

namespace quillon::web {

namespace {

using Status = QHttpServerResponder::StatusCode;

constexpr std::string_view kRefusedBusy = "too many commands waiting";
constexpr std::string_view kRefusedBinary = "binary frames are not commands";

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

bool IsStop(WebOp op) {
  return op == WebOp::StopAll || op == WebOp::Release || op == WebOp::GotoStop;
}

std::string AxesText(AxisMask axes) {
  switch (axes) {
    case kPanAxis:
      return std::string(AxisName(AxisId::Pan));
    case kTiltAxis:
      return std::string(AxisName(AxisId::Tilt));
    case kBothAxes:
      return "pan and tilt";
    case kNoAxis:
      break;
  }
  return "nothing";
}

std::string HostForUrl(const QHostAddress& address) {
  const std::string host = address.toString().toStdString();
  return address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + host + "]" : host;
}

}  // namespace

WebView WebViewOf(const PanelView& view, bool lineCameBack, int clients) {
  WebView web;
  for (AxisId axis : kAxes) {
    const PanelView::Axis& a = view.Of(axis);
    WebAxis& w = web.Axis(axis);
    if (a.positionKnown) {
      w.position = a.position;
    }
    w.limitsKnown = a.limitsKnown;
    w.ccwLimit = a.ccwLimit;
    w.cwLimit = a.cwLimit;
    w.gotoRunning = a.gotoRunning;
    w.gotoTarget = a.gotoTarget;
    w.jog = a.moving ? a.direction : 0;
    w.speedStep = a.speedStep;
    const auto text = view.texts.find(Traits(axis).controls.speedText);
    w.speedText = text != view.texts.end() ? text->second : std::string();
  }
  if (!view.lineOpen || view.lineLost) {
    web.line = LineState::Lost;
  } else {
    web.line = lineCameBack ? LineState::Reconnected : LineState::Open;
  }
  web.device = view.device;
  web.clients = clients;
  return web;
}

// Where connections come in: each is bounded before Qt's server reads a byte of it.
// Qt's server keeps what it has read of a request until the request is whole, so an
// endless header or body would otherwise grow without end.
class WebService::Gate : public QTcpServer {
 public:
  Gate(std::chrono::milliseconds quiet, QObject* parent) : QTcpServer(parent), quiet_(quiet) {}

  // A page's socket, handed to the WebSocket side: it may be quiet as long as it likes.
  static void MarkPage(QTcpSocket* socket) { socket->setProperty(kPageProperty, true); }

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    if (open_ >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    ++open_;
    QObject::connect(socket, &QObject::destroyed, this, [this] { --open_; });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setReadBufferSize(kMaxUnreadBytes);
    auto* quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    quiet->setInterval(quiet_);
    QObject::connect(quiet, &QTimer::timeout, socket, [socket] {
      if (!socket->property(kPageProperty).toBool()) {
        socket->abort();
      }
    });
    const auto stir = [quiet] { quiet->start(); };
    QObject::connect(socket, &QTcpSocket::readyRead, quiet, stir);
    QObject::connect(socket, &QTcpSocket::bytesWritten, quiet, stir);
    quiet->start();
    addPendingConnection(socket);
  }

 private:
  static constexpr const char* kPageProperty = "quillonPage";
  std::chrono::milliseconds quiet_;
  int open_ = 0;
};

// The HTTP side. Qt's server asks handleRequest() first about every request, a
// WebSocket handshake included: true takes the handshake (the socket then arrives as a
// new WebSocket connection), false hands the request to missingHandler(), which
// answers a refused handshake with its status and nothing else.
class WebService::Http : public QAbstractHttpServer {
 public:
  Http(WebService& service, QObject* parent) : QAbstractHttpServer(parent), service_(service) {}

  std::map<const QTcpSocket*, Status> refusals;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    const bool upgrade = request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    const QString path = request.url().path();
    if (upgrade) {
      const Status status = HandshakeStatus(request, path);
      if (status == Status::SwitchingProtocols) {
        Gate::MarkPage(socket);
        return true;
      }
      refusals[socket] = status;
      QObject::connect(socket, &QObject::destroyed, this,
                       [this, socket] { refusals.erase(socket); });
      return false;
    }
    if (AsksToClose(request)) {
      // Qt's server keeps every connection open; a client that asked otherwise (nc, a
      // script reading to the end) learns from the close that the answer is whole. Queued:
      // the answer is written first, and the close waits for it to leave.
      QMetaObject::invokeMethod(socket, &QTcpSocket::disconnectFromHost, Qt::QueuedConnection);
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    const QByteArray query = request.url().query(QUrl::FullyEncoded).toUtf8();
    const std::optional<std::string_view> queryToken = TokenFromQuery(View(query));
    if (path == QStringLiteral("/") && queryToken) {
      // The first visit: the token goes into a cookie and out of the address bar.
      if (!TokensEqual(*queryToken, service_.token_)) {
        Refuse(responder, request, "a wrong token");
        return true;
      }
      responder.write({{"Location", "/"},
                       {"Set-Cookie", QByteArray::fromStdString(TokenSetCookie(service_.token_))},
                       {"Cache-Control", "no-store"},
                       {"Referrer-Policy", "no-referrer"}},
                      Status::SeeOther);
      return true;
    }
    if (!CarriesToken(request)) {
      Refuse(responder, request, "no token");
      return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
      // Nothing here changes anything: commands travel over the WebSocket only.
      responder.write({{"Allow", "GET"}}, Status::MethodNotAllowed);
      return true;
    }
    const PageFile* file = FindPageFile(View(path.toUtf8()));
    QFile resource(file != nullptr
                       ? QString::fromUtf8(file->resource.data(),
                                           static_cast<qsizetype>(file->resource.size()))
                       : QString());
    if (file == nullptr || !resource.open(QIODevice::ReadOnly)) {
      responder.write(Status::NotFound);
      return true;
    }
    responder.write(resource.readAll(),
                    {{"Content-Type", QByteArray(file->contentType.data(),
                                                 static_cast<qsizetype>(file->contentType.size()))},
                     {"Content-Security-Policy",
                      QByteArray(kPageSecurityPolicy.data(),
                                 static_cast<qsizetype>(kPageSecurityPolicy.size()))},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Referrer-Policy", "no-referrer"},
                     {"Cache-Control", "no-store"}},
                    Status::Ok);
    return true;
  }

  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    const auto refusal = refusals.find(socket);
    const Status status = refusal != refusals.end() ? refusal->second : Status::NotFound;
    if (refusal != refusals.end()) {
      refusals.erase(refusal);
    }
    makeResponder(request, socket).write(status);
  }

 private:
  bool CarriesToken(const QHttpServerRequest& request) const {
    const QByteArray header = request.value("cookie");  // the token found is a view into it
    const std::optional<std::string_view> cookie = TokenFromCookie(View(header));
    return cookie && TokensEqual(*cookie, service_.token_);
  }

  static bool AsksToClose(const QHttpServerRequest& request) {
    const QList<QByteArray> options = request.value("connection").split(',');
    return std::any_of(options.begin(), options.end(), [](const QByteArray& option) {
      return option.trimmed().compare("close", Qt::CaseInsensitive) == 0;
    });
  }

  // The page's own origin is the one it was served from: this host as the browser
  // named it. Another site's page, even one whose name now leads here, has another.
  static bool FromThePage(const QHttpServerRequest& request) {
    const QByteArray origin = request.value("origin");
    const QByteArray host = request.value("host");
    return !host.isEmpty() && origin.compare("http://" + host, Qt::CaseInsensitive) == 0;
  }

  Status HandshakeStatus(const QHttpServerRequest& request, const QString& path) {
    const std::string why =
        path != QString::fromUtf8(kPageSocketPath.data(),
                                  static_cast<qsizetype>(kPageSocketPath.size()))
            ? "an unknown path"
        : !CarriesToken(request) ? "no token"
        : !FromThePage(request)  ? "a foreign origin"
                                 : std::string();
    if (!why.empty()) {
      service_.Log("refused a page's connection from " +
                   request.remoteAddress().toString().toStdString() + ": " + why);
      return Status::Forbidden;
    }
    if (service_.PageCount() >= kMaxPages) {
      service_.Log("refused a page's connection: " + std::to_string(kMaxPages) +
                   " pages are connected");
      return Status::ServiceUnavailable;
    }
    return Status::SwitchingProtocols;
  }

  void Refuse(QHttpServerResponder& responder, const QHttpServerRequest& request,
              const std::string& why) {
    service_.Log("refused a request from " + request.remoteAddress().toString().toStdString() +
                 ": " + why);
    responder.write(Status::Forbidden);
  }

  WebService& service_;
};

struct WebService::Page {
  std::unique_ptr<QWebSocket> socket;
  std::string peer;
  AxisMask held = kNoAxis;
  QTimer deadMan;
  int waiting = 0;
};

WebService::WebService(LinePanel& panel, std::string token)
    : http_(std::make_unique<Http>(*this, &context_)),
      client_(panel, &context_, this),
      token_(std::move(token)) {
  InitPageResources();
  // Qt warns of every handshake refused above as if a handler were missing.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver.warning=false"));
  QObject::connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, &context_,
                   [this] { Accept(); });
}

WebService::~WebService() {
  // Whatever pages still hold stops before the service goes.
  for (const std::shared_ptr<Page>& page : pages_) {
    LetGo(*page, "the page service ended");
    page->socket->disconnect();
  }
}

bool WebService::Listen(const std::string& host, int port, std::string* error) {
  auto* server = new Gate(quiet_, &context_);
  if (!server->listen(QHostAddress(QString::fromStdString(host)), static_cast<quint16>(port))) {
    *error = "cannot serve the control page on " + host + ":" + std::to_string(port) + ": " +
             server->errorString().toStdString();
    delete server;
    return false;
  }
  http_->bind(server);
  return true;
}

std::string WebService::Served() const {
  const QList<QTcpServer*> servers = http_->servers();
  if (servers.isEmpty()) {
    return {};
  }
  return HostForUrl(servers.front()->serverAddress()) + ":" +
         std::to_string(servers.front()->serverPort());
}

std::string WebService::PageUrl() const {
  return "http://" + Served() + "/?" + std::string(kTokenQueryName) + "=" + token_;
}

void WebService::PauseAccepting() {
  for (QTcpServer* server : http_->servers()) {
    server->pauseAccepting();
  }
}

void WebService::ResumeAccepting() {
  for (QTcpServer* server : http_->servers()) {
    server->resumeAccepting();
  }
}

int WebService::PageCount() const {
  return static_cast<int>(pages_.size());
}

void WebService::SetOtherClients(int count) {
  otherClients_ = count;
  SendState();
}

void WebService::Accept() {
  while (std::unique_ptr<QWebSocket> socket = http_->nextPendingWebSocketConnection()) {
    auto page = std::make_shared<Page>();
    page->socket = std::move(socket);
    page->peer = page->socket->peerAddress().toString().toStdString();
    page->socket->setMaxAllowedIncomingMessageSize(kMaxCommandBytes);
    page->socket->setMaxAllowedIncomingFrameSize(kMaxCommandBytes);
    page->deadMan.setSingleShot(true);
    page->deadMan.setInterval(kHeartbeatTimeout);
    std::weak_ptr<Page> weak = page;
    QObject::connect(&page->deadMan, &QTimer::timeout, &context_, [this, weak] {
      if (std::shared_ptr<Page> p = weak.lock()) {
        LetGo(*p, "a page went quiet while jogging");
      }
    });
    QObject::connect(page->socket.get(), &QWebSocket::textMessageReceived, &context_,
                     [this, weak](const QString& text) {
                       if (std::shared_ptr<Page> p = weak.lock()) {
                         OnFrame(p, text.toStdString());
                       }
                     });
    QObject::connect(page->socket.get(), &QWebSocket::binaryMessageReceived, &context_,
                     [this, weak](const QByteArray&) {
                       if (std::shared_ptr<Page> p = weak.lock()) {
                         Send(*p, RefusedMessage(kRefusedBinary));
                       }
                     });
    QObject::connect(page->socket.get(), &QWebSocket::disconnected, &context_, [this, weak] {
      if (std::shared_ptr<Page> p = weak.lock()) {
        Gone(p);
      }
    });
    pages_.push_back(page);
    lastState_.clear();  // every page, the new one first of all, hears the new count
    PagesChanged("page connected from " + page->peer);
  }
}

void WebService::Gone(const std::shared_ptr<Page>& page) {
  LetGo(*page, "a page closed while jogging");
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
  page->socket->disconnect();
  page->socket.release()->deleteLater();  // it is in the middle of its own signal
  PagesChanged("page from " + page->peer + " gone");
}

// Told to the log with the new count, to the host, and to every page.
void WebService::PagesChanged(const std::string& what) {
  Log(what + " (" + std::to_string(pages_.size()) + (pages_.size() == 1 ? " page)" : " pages)"));
  if (onPageCountChanged) {
    onPageCountChanged(PageCount());
  }
  SendState();
}

void WebService::OnFrame(const std::shared_ptr<Page>& page, const std::string& frame) {
  // Any frame is a sign of life; the heartbeat is only the frame sent when no other is.
  if (page->held != kNoAxis) {
    page->deadMan.start();
  }
  const ParsedCommand parsed = ParseCommand(frame);
  if (!parsed.command) {
    Send(*page, RefusedMessage(parsed.reason));
    return;
  }
  if (!IsStop(parsed.command->op) && page->waiting >= kMaxWaitingCommands) {
    Send(*page, RefusedMessage(kRefusedBusy));
    return;
  }
  Run(page, *parsed.command);
}

// Each command as the window's hands would do it on the panel's controls.
void WebService::Run(const std::shared_ptr<Page>& page, const WebCommand& command) {
  const AxisControlIds& ids = Traits(command.axis).controls;
  const AxisMask axis = MaskOf(command.axis);
  switch (command.op) {
    case WebOp::StopAll:
      page->held = kNoAxis;
      page->deadMan.stop();
      Post(page, ClickJob(panel_ids::kStopBothAxes));
      return;
    case WebOp::Jog:
      page->held = static_cast<AxisMask>(page->held | axis);
      page->deadMan.start();
      Post(page, ClickJob(command.dir == JogDirection::Ccw ? ids.directionCcw : ids.directionCw));
      return;
    case WebOp::Release:
      // Only what this page holds: another page's or the window's jog is not its own.
      if ((page->held & axis) != 0) {
        page->held = static_cast<AxisMask>(page->held & ~axis);
        Post(page, ClickJob(ids.directionStop));
      }
      if (page->held == kNoAxis) {
        page->deadMan.stop();
      }
      return;
    case WebOp::Alive:
      return;
    case WebOp::Speed: {
      Job job;
      job.run = [id = ids.scrollBar, step = command.step](LineSide& side) {
        side.core().OnHScroll(id, kScrollThumbPosition, step);
      };
      Post(page, std::move(job));
      return;
    }
    case WebOp::Goto: {
      Job job;
      job.moves = axis;
      job.run = [ids, target = command.target](LineSide& side) {
        side.Type(ids.gotoTarget, std::to_string(target));
        side.Click(ids.gotoGo);
      };
      Post(page, std::move(job));
      return;
    }
    case WebOp::GotoStop:
      Post(page, ClickJob(ids.gotoStop));
      return;
  }
}

void WebService::Post(const std::shared_ptr<Page>& page, Job job) {
  ++page->waiting;
  job.done = [weak = std::weak_ptr<Page>(page)](Outcome) {
    if (std::shared_ptr<Page> p = weak.lock()) {
      --p->waiting;
    }
  };
  client_.Post(std::move(job));
}

void WebService::LetGo(Page& page, const std::string& why) {
  page.deadMan.stop();
  const AxisMask held = page.held;
  page.held = kNoAxis;
  for (AxisId axis : kAxes) {
    if ((held & MaskOf(axis)) != 0) {
      client_.Post(ClickJob(Traits(axis).controls.directionStop));
    }
  }
  if (held != kNoAxis && !why.empty()) {
    Log(why + ": " + AxesText(held) + " stopped");
  }
}

void WebService::OnView(const PanelView& view) {
  if (view.lineLost) {
    lineWasLost_ = true;
  }
  view_ = view;
  haveView_ = true;
  SendState();
}

void WebService::OnMessage(const std::string& text) {
  const std::string message = NoticeMessage(WebNotice{nextNotice_++, text});
  for (const std::shared_ptr<Page>& page : pages_) {
    Send(*page, message);
  }
}

void WebService::SendState() {
  if (!haveView_ || pages_.empty()) {
    return;
  }
  const std::string state =
      StateMessage(WebViewOf(view_, lineWasLost_, PageCount() + otherClients_));
  if (state == lastState_) {
    return;  // a view that changed nothing a page shows costs the pages nothing
  }
  lastState_ = state;
  for (const std::shared_ptr<Page>& page : pages_) {
    Send(*page, state);
  }
}

void WebService::Send(Page& page, const std::string& message) {
  page.socket->sendTextMessage(QString::fromStdString(message));
}

void WebService::Log(const std::string& line) {
  if (onLog) {
    onLog(line);
  }
}

}  // namespace quillon::web
