// Stands in for the browser's WebSocket before the page's script runs: the test plays
// the server, opening, feeding and closing each socket the page makes, and reads what
// the page sent.
'use strict';

class FakeSocket {
  constructor(url) {
    this.url = url;
    this.readyState = FakeSocket.CONNECTING;
    this.sent = [];
    FakeSocket.all.push(this);
  }
  send(text) {
    if (this.readyState !== FakeSocket.OPEN) {
      throw new Error('send on a socket that is not open');
    }
    this.sent.push(JSON.parse(text));
    FakeSocket.frames.add(text);
  }
  close() {
    this.serverClose();
  }
  // The server's side.
  serverOpen() {
    this.readyState = FakeSocket.OPEN;
    this.onopen && this.onopen({});
  }
  serverSend(message) {
    this.onmessage && this.onmessage({ data: JSON.stringify(message) });
  }
  serverClose() {
    if (this.readyState === FakeSocket.CLOSED) {
      return;
    }
    this.readyState = FakeSocket.CLOSED;
    this.onclose && this.onclose({ code: 1006 });
  }
}
FakeSocket.CONNECTING = 0;
FakeSocket.OPEN = 1;
FakeSocket.CLOSING = 2;
FakeSocket.CLOSED = 3;
FakeSocket.all = [];
FakeSocket.frames = new Set();  // every distinct frame any page socket sent

window.WebSocket = FakeSocket;
