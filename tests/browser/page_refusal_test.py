"""Who may not reach the positioner through the page: requests without the token, a
wrong token, a WebSocket handshake without the cookie or from another origin, and a
page of another site in the same browser. Each is refused, and nothing of it reaches
the line."""

import http.server
import json
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain  # noqa: E402

chain.skip_unless_ready()

JOG_PAN_CW = json.dumps({'op': 'jog', 'axis': 'pan', 'dir': 'cw'})
WRONG_TOKEN = '0' * 64

# A page of another site that tries the service's socket with the browser's cookie.
FOREIGN_PAGE = """<!DOCTYPE html><title>elsewhere</title><script>
window.result = 'pending';
const ws = new WebSocket('ws://%s/ws');
ws.onopen = () => { window.result = 'open'; ws.send('%s'); };
ws.onclose = (e) => { if (window.result === 'pending') window.result = 'refused'; };
</script>"""


def one_digit_off(token):
    return token[:-1] + ('0' if token[-1] != '0' else '1')


class ForeignSite:
    """A second web server on loopback: another origin, the same site for cookies."""

    def __init__(self, page):
        body = page.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header('Content-Type', 'text/html; charset=utf-8')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        # Threads of their own: a connection the browser opens ahead and leaves idle must
        # not hold the server's loop, nor its shutdown.
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.server.daemon_threads = True
        self.url = f'http://127.0.0.1:{self.server.server_address[1]}/'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class RefusedTest(chain.ChainTest):

    def setUp(self):
        super().setUp()
        self.wait_service_settled()
        self.token = self.quillon.token
        self.cookie = f'quillon_token={self.token}'
        self.origin = f'http://{self.quillon.address}'
        self.since = self.sim.mark()

    def assert_line_untouched(self):
        """Nothing reached the line since setUp: the first frame after it is the jog a
        client with the cookie and the page's origin sends now (its closing stops it)."""
        client = chain.RawWebSocket(self.quillon.address, self.cookie, self.origin)
        self.assertEqual(client.status, 101)
        self.assertTrue(client.send_text(JOG_PAN_CW))
        at, _ = self.sim.wait_frame('A>010', self.since)
        self.assertEqual(self.sim.frames(self.since)[0], 'A>010', 'something came before it')
        client.close()
        self.sim.wait_frame(chain.STOP_PAN, at)

    def test_requests_without_the_token_are_refused_with_an_empty_answer(self):
        # name, path, cookie
        refused = [
            ('no token', '/', None),
            ('no token for a file', '/app.js', None),
            ('a wrong token', '/?token=' + WRONG_TOKEN, None),
            ('the token one digit off', '/?token=' + one_digit_off(self.token), None),
            ('the token in the address of a file', '/app.js?token=' + self.token, None),
            ('a wrong cookie', '/', 'quillon_token=' + WRONG_TOKEN),
            ('the token as another cookie', '/', 'token=' + self.token),
        ]
        for name, path, cookie in refused:
            with self.subTest(name):
                self.assertEqual(chain.http_get(self.quillon.address, path, cookie), (403, b''))
        status, body = chain.http_get(self.quillon.address, '/app.js', self.cookie)
        self.assertEqual(status, 200, 'the same request with the cookie')
        self.assertIn(b'WebSocket', body)

        # A browser sent to the page without the token, or with a wrong one, gets
        # nothing to run, and no cookie from the wrong token.
        for url in (self.quillon.base_url, self.quillon.base_url + '?token=' + WRONG_TOKEN,
                    self.quillon.base_url):
            with self.subTest(url):
                chain.network_events(self.driver)  # forgets the earlier ones
                self.driver.get(url)
                self.assertEqual(chain.response_statuses(chain.network_events(self.driver)),
                                 [(url, 403)])
                self.assertEqual(self.driver.find_elements('id', 'stop-all'), [])
                self.assertEqual(self.driver.get_cookies(), [])
        self.assert_line_untouched()

    def test_handshake_without_the_cookie_or_from_elsewhere_is_refused(self):
        # name, cookie, origin, path
        refused = [
            ('no cookie', None, self.origin, '/ws'),
            ('a wrong cookie', 'quillon_token=' + WRONG_TOKEN, self.origin, '/ws'),
            ('another site', self.cookie, 'http://elsewhere.example', '/ws'),
            ('another port of this host', self.cookie,
             f'http://{self.quillon.host}:{self.quillon.port + 1}', '/ws'),
            ('the page over https', self.cookie, f'https://{self.quillon.address}', '/ws'),
            ('no origin', self.cookie, None, '/ws'),
            ('another path', self.cookie, self.origin, '/socket'),
        ]
        for name, cookie, origin, path in refused:
            with self.subTest(name):
                client = chain.RawWebSocket(self.quillon.address, cookie, origin, path)
                self.assertEqual((client.status, client.body), (403, b''))
                client.send_text(JOG_PAN_CW)  # sent anyway, as a careless client would
                client.close()
        self.assert_line_untouched()

    def test_a_page_of_another_site_in_the_same_browser_cannot_open_the_socket(self):
        self.open_page()  # the browser holds the cookie from here on
        site = ForeignSite(FOREIGN_PAGE % (self.quillon.address, JOG_PAN_CW))
        self.addCleanup(site.close)
        log_since = len(self.quillon.err)
        self.driver.switch_to.new_window('tab')
        self.driver.get(site.url)
        chain.wait_page(self.driver,
                        lambda d: d.execute_script('return window.result;') != 'pending')
        self.assertEqual(self.driver.execute_script('return window.result;'), 'refused')
        # The browser did send the cookie: it is the origin that was refused.
        self.quillon.wait_line(self.quillon.err, lambda t: t.endswith(': a foreign origin'),
                               log_since)
        self.assert_line_untouched()


if __name__ == '__main__':
    sys.exit(chain.main())
