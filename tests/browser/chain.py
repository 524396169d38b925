"""The whole chain under the control page: qm4-sim on a pseudo-terminal, the built
quillon serving the page on it, and headless Chromium driven by selenium.

Every wait is on a condition: a line the simulator or quillon prints, an answer of the
window's test driver, or something the page shows. Nothing sleeps for a fixed time.
Also used by bench/page_bench.py and scripts/page-screenshots.
"""

import base64
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'

PORT_DIALOG = 'dialog Com Port Configuration'
PANEL_WINDOW = 'dialog Velkor RS-485 QM-4 GUI'
PAGE_URL = re.compile(r'control page on (http://\S+)')
ROTCTLD_PORT = re.compile(r'serving the rotctld protocol on \S+:(\d+)')
WHERE = re.compile(r'axis node=(\d+) deg=(-?[\d.]+) count=(\d+) moving=([01])')
FRAME = re.compile(r'frame: (\S*) node=(\d+)')

PAN_NODE = 1
TILT_NODE = 2
STOP_PAN = 'As128'  # the stop frame at the panel's start-up braking value
STOP_TILT = 'Bs128'

# The window's control identifiers the tests drive (src/control/panel_state.h).
PAN_GOTO_TARGET = 1057
PAN_GOTO_GO = 1060
PAN_GOTO_STOP = 1059

WAIT = 20.0  # seconds any one condition may take on a loaded 2-core machine


def missing_prerequisites():
    """What this machine lacks to run a browser test, or an empty list."""
    missing = [path for path in (CHROMIUM, CHROMEDRIVER) if not os.access(path, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append('python3-selenium')
    return missing


def skip_unless_ready():
    """Ends the program as skipped (77) where the browser or selenium is missing; called
    before a test module imports selenium."""
    missing = missing_prerequisites()
    if missing:
        print('skipped: missing ' + ', '.join(missing))
        sys.exit(SKIPPED)


def main():
    """Runs the calling module's tests."""
    for name in ('QUILLON_PROGRAM', 'QM4SIM_PROGRAM'):
        if not os.access(os.environ.get(name, ''), os.X_OK):
            print(f'{name} must name the built program')
            return 2
    result = unittest.main(module='__main__', exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


def _die_with_parent(sig):
    """For a child: `sig` when the test that started it ends, however it ends."""
    pr_set_pdeathsig = 1
    libc = ctypes.CDLL(None, use_errno=True)
    return lambda: libc.prctl(pr_set_pdeathsig, int(sig))


class Child:
    """A program with its output read line by line, each line with the time it was
    read (time.monotonic(), the same clock as CLOCK_MONOTONIC)."""

    def __init__(self, args, env=None, stderr_lines=True, end_signal=signal.SIGTERM):
        self.args = args
        self.proc = subprocess.Popen(
            args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE if stderr_lines else subprocess.DEVNULL,
            preexec_fn=_die_with_parent(end_signal))
        self.changed = threading.Condition()
        self.out = []  # (monotonic seconds, text)
        self.err = []
        self._readers = [threading.Thread(target=self._read, args=(self.proc.stdout, self.out),
                                          daemon=True)]
        if stderr_lines:
            self._readers.append(threading.Thread(target=self._read,
                                                  args=(self.proc.stderr, self.err), daemon=True))
        for reader in self._readers:
            reader.start()

    def _read(self, stream, lines):
        for raw in iter(stream.readline, b''):
            with self.changed:
                lines.append((time.monotonic(), raw.decode('utf-8', 'replace').rstrip('\n')))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def write_line(self, text):
        self.proc.stdin.write(text.encode() + b'\n')
        self.proc.stdin.flush()

    def wait_line(self, lines, test, since=0, timeout=WAIT):
        """The index and text of the first line from `since` on for which test(text) is
        true; raises AssertionError, naming what came instead, when none comes."""
        deadline = time.monotonic() + timeout
        with self.changed:
            at = since
            while True:
                while at < len(lines):
                    if test(lines[at][1]):
                        return at, lines[at][1]
                    at += 1
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not self._reading()):
                    tail = [text for _, text in lines[since:]][-12:]
                    raise AssertionError(f'{os.path.basename(self.args[0])}: waited in vain; '
                                         f'since then: {tail}')
                self.changed.wait(left)

    def _reading(self):
        return any(reader.is_alive() for reader in self._readers)

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()


class Simulator(Child):
    """qm4-sim: its device, the frames it logs, its commands."""

    def __init__(self, program, extra=()):
        super().__init__([program, *extra], stderr_lines=False)
        _, line = self.wait_line(self.out, lambda t: t.startswith('device: '))
        self.device = line[len('device: '):]

    def mark(self):
        """A place in the log: frames after it are what comes next."""
        with self.changed:
            return len(self.out)

    def frames(self, since=0):
        with self.changed:
            return [m.group(1) for _, text in self.out[since:] if (m := FRAME.match(text))]

    def wait_frame(self, test, since=0, timeout=WAIT):
        """The log index and bytes of the first frame from `since` that passes `test`
        (a string to equal, a compiled pattern to match, or a predicate)."""
        if isinstance(test, str):
            wanted = test
            test = lambda frame: frame == wanted  # noqa: E731
        elif isinstance(test, re.Pattern):
            pattern = test
            test = lambda frame: pattern.fullmatch(frame) is not None  # noqa: E731

        def passes(text):
            m = FRAME.match(text)
            return m is not None and test(m.group(1))
        at, text = self.wait_line(self.out, passes, since, timeout)
        return at, FRAME.match(text).group(1)

    def command(self, text, answer):
        """Sends a command; returns the first later line that starts with `answer`."""
        since = self.mark()
        self.write_line(text)
        return self.wait_line(self.out, lambda t: t.startswith(answer), since)[1]

    def where(self):
        """{node: (degrees, moving)} of both axes now. Every frame logged before the
        answer was received before it."""
        since = self.mark()
        self.write_line('where')
        axes = {}
        while len(axes) < 2:
            since, text = self.wait_line(self.out, WHERE.match, since)
            m = WHERE.match(text)
            axes[int(m.group(1))] = (float(m.group(2)), m.group(4) == '1')
            since += 1
        return axes

    def wait_where(self, test, timeout, what):
        """Asks where the axes are until test(where()) is true; returns that answer.
        `what` names the awaited state in the failure."""
        deadline = time.monotonic() + timeout
        while True:
            axes = self.where()
            if test(axes):
                return axes
            if time.monotonic() > deadline:
                raise AssertionError(f'waited {timeout} s in vain for {what}; last: {axes}')
            # The next frame on the line, or a tick's worth of waiting for one.
            try:
                self.wait_frame(lambda f: True, self.mark(), timeout=0.2)
            except AssertionError:
                pass

    def wait_at_rest(self, node, timeout=WAIT):
        axes = self.wait_where(lambda axes: not axes[node][1], timeout, f'node {node} at rest')
        return axes[node][0]

    def wait_first_readings(self):
        """The first reading of tilt (Bf), then of pan (Af) after it, is on the line."""
        at, _ = self.wait_frame('Bf')
        self.wait_frame('Af', at)


def _without_state_directory():
    env = dict(os.environ)
    env.pop('STATE_DIRECTORY', None)
    return env


class Quillon(Child):
    """The built quillon serving the page: the headless service, or the window offscreen
    with its test driver on stdin/stdout. Its token lives in a folder of its own."""

    def __init__(self, program, device, home, window=False, extra=()):
        env = _without_state_directory()
        env['XDG_CONFIG_HOME'] = os.path.join(home, 'config')
        env['LC_ALL'] = 'C.UTF-8'
        if window:
            env['QT_QPA_PLATFORM'] = 'offscreen'
            env['QUILLON_TEST_DRIVER'] = '1'
            args = [program, '--com1', device, '--http', '0', *extra]
        else:
            args = [program, '--headless', '--com1', device, '--listen', '0', '--http', '0',
                    *extra]
        super().__init__(args, env=env)
        _, line = self.wait_line(self.err, PAGE_URL.search)
        self.page_url = PAGE_URL.search(line).group(1)
        m = re.match(r'http://([^/]+)/\?token=([0-9a-f]+)$', self.page_url)
        self.address, self.token = m.group(1), m.group(2)
        self.host, self.port = self.address.rsplit(':', 1)[0], int(self.address.rsplit(':', 1)[1])
        if window:
            self.wait_driver('window', PORT_DIALOG)
            self.do('key Return')
            # Its title goes on to count the clients.
            self.wait_driver('window', PANEL_WINDOW, prefix=True)

    @property
    def base_url(self):
        return f'http://{self.address}/'

    def ask(self, command):
        """One test-driver command and its answer."""
        with self.changed:
            since = len(self.out)
        self.write_line(command)
        return self.wait_line(self.out, lambda t: True, since)[1]

    def do(self, command):
        answer = self.ask(command)
        if answer != 'ok':
            raise AssertionError(f'{command}: {answer}')

    def wait_driver(self, command, expected, timeout=WAIT, prefix=False):
        """Asks until the answer is "ok EXPECTED" (or starts so, with `prefix`)."""
        deadline = time.monotonic() + timeout
        answer = None
        while time.monotonic() < deadline:
            answer = self.ask(command)
            if answer == 'ok ' + expected or (prefix and answer.startswith('ok ' + expected)):
                return
            # The next log line or a moment: the window answers at once, so asking
            # without a pause would take the cores from the line it waits on.
            with self.changed:
                self.changed.wait(0.02)
        raise AssertionError(f'{command} answered {answer!r}, expected {expected!r}')

    def start_pan_goto(self, target):
        self.do(f'type {PAN_GOTO_TARGET} {target}')
        self.do(f'click {PAN_GOTO_GO}')


class Browser:
    """Headless Chromium through chromedriver. `phone`: a 390x844 touch screen at device
    scale 2; otherwise a desktop window of `size`."""

    def __init__(self, size=(1280, 800), phone=False):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.remote.remote_connection import RemoteConnection
        # A browser that stops answering fails the test instead of holding it.
        RemoteConnection.set_timeout(60)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        options.add_argument('--headless=new')
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        options.add_argument('--disable-dev-shm-usage')
        options.add_argument(f'--window-size={size[0]},{size[1]}')
        options.add_argument('--lang=en-US')
        options.set_capability('goog:loggingPrefs', {'performance': 'ALL'})
        service = Service(CHROMEDRIVER,
                          popen_kw={'preexec_fn': _die_with_parent(signal.SIGTERM)})
        self.driver = webdriver.Chrome(service=service, options=options)
        if phone:
            self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                'width': 390, 'height': 844, 'deviceScaleFactor': 2, 'mobile': True})
            self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled',
                                        {'enabled': True, 'maxTouchPoints': 5})
        else:
            self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                'width': size[0], 'height': size[1], 'deviceScaleFactor': 1, 'mobile': False})

    def processes(self):
        """The browser's processes: chromedriver's descendants, the browser first."""
        parents = {}
        for entry in os.listdir('/proc'):
            if entry.isdigit():
                try:
                    with open(f'/proc/{entry}/stat') as f:
                        parents[int(entry)] = int(f.read().rsplit(')', 1)[1].split()[1])
                except OSError:
                    continue
        found, frontier = [], [self.driver.service.process.pid]
        while frontier:
            children = [pid for pid, parent in parents.items() if parent in frontier]
            found += children
            frontier = children
        return found

    def signal(self, sig):
        for pid in self.processes():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass

    def quit(self):
        try:
            self.driver.quit()
        except Exception:  # a browser killed on purpose has nothing left to say
            self.driver.service.stop()


def network_events(driver):
    """The browser's network events (DevTools' Network.*) since last asked, as
    (method, params)."""
    events = []
    for entry in driver.get_log('performance'):
        message = json.loads(entry['message'])['message']
        if message['method'].startswith('Network.'):
            events.append((message['method'], message['params']))
    return events


def response_statuses(events):
    """[(url, HTTP status)] of the HTTP responses among `events` (a redirect's too),
    in order; what the browser makes up itself (its error page's images) left out."""
    found = []
    for method, p in events:
        if method == 'Network.requestWillBeSent' and 'redirectResponse' in p:
            found.append((p['redirectResponse']['url'], p['redirectResponse']['status']))
        elif method == 'Network.responseReceived':
            found.append((p['response']['url'], p['response']['status']))
    return [(url, status) for url, status in found if url.startswith('http')]


def wait_page(driver, condition, timeout=WAIT, message=''):
    """Waits until condition(driver) is true, asking every 20 ms."""
    from selenium.webdriver.support.ui import WebDriverWait
    return WebDriverWait(driver, timeout, poll_frequency=0.02).until(condition, message)


def shown_degrees(driver, axis):
    """The angle the page shows for 'pan' or 'tilt', or None while it shows none."""
    text = driver.execute_script(
        'const s = document.querySelector(`section[aria-label="${arguments[0]}"] .position`);'
        'return s ? s.textContent : null;', axis.capitalize())
    m = re.fullmatch(r'(-?\d+\.\d)°', text or '')
    return float(m.group(1)) if m else None


def axis_element(driver, axis, selector):
    from selenium.webdriver.common.by import By
    return driver.find_element(By.CSS_SELECTOR,
                               f'section[aria-label="{axis.capitalize()}"] {selector}')


def connected(driver):
    return driver.execute_script(
        'const c = document.getElementById("conn");'
        'return c.dataset.kind === "ok" && !document.body.classList.contains("offline");')


def open_page(driver, quillon):
    """The first visit with the token, then the page connected."""
    driver.get(quillon.page_url)
    wait_page(driver, connected, message='the page never connected')


def open_another_tab(driver, quillon):
    """The page once more in a new tab, the one in front, then connected; no token: the
    cookie is the browser's now."""
    driver.switch_to.new_window('tab')
    driver.get(quillon.base_url)
    wait_page(driver, connected)


# A page's shown angles as they change: [axis, text, whether the page shows a go-to
# running on that axis, the browser's clock (performance.timeOrigin + now(), in ms)].
RECORD_CHANGES = """
window.__changes = [];
for (const section of document.querySelectorAll('section.axis')) {
  const axis = section.getAttribute('aria-label').toLowerCase();
  const position = section.querySelector('.position');
  const status = section.querySelector('.goto-status');
  new MutationObserver(() => window.__changes.push(
      [axis, position.textContent, !status.hidden, performance.timeOrigin + performance.now()]))
      .observe(position, {childList: true, characterData: true, subtree: true});
}
"""


def recorded_changes(driver):
    return driver.execute_script('return window.__changes;')


class BrowserClock:
    """Maps the browser's clock onto time.monotonic(): the round trip of one script
    bounds the offset; the shortest of several is kept."""

    def __init__(self, driver, tries=15):
        best = None
        for _ in range(tries):
            before = time.monotonic()
            page_ms = driver.execute_script('return performance.timeOrigin + performance.now();')
            after = time.monotonic()
            if best is None or after - before < best[0]:
                best = (after - before, page_ms / 1000.0 - (before + after) / 2)
        self.uncertainty, self.offset = best[0] / 2, best[1]

    def monotonic(self, page_ms):
        return page_ms / 1000.0 - self.offset


class RawWebSocket:
    """A WebSocket client at the byte level, which sends whatever header it is told:
    the opening handshake, then text frames once it is answered."""

    def __init__(self, address, cookie=None, origin=None, path='/ws'):
        host, port = address.rsplit(':', 1)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = [f'GET {path} HTTP/1.1', f'Host: {address}', 'Upgrade: websocket',
                 'Connection: Upgrade', f'Sec-WebSocket-Key: {key}',
                 'Sec-WebSocket-Version: 13']
        if cookie is not None:
            lines.append(f'Cookie: {cookie}')
        if origin is not None:
            lines.append(f'Origin: {origin}')
        self.socket = socket.create_connection((host, int(port)), timeout=WAIT)
        self.socket.sendall(('\r\n'.join(lines) + '\r\n\r\n').encode())
        self.status, self.body = read_http_answer(self.socket)

    def send_text(self, text):
        """One text frame; False when the server has closed the connection."""
        try:
            self.socket.sendall(masked_text_frame(text))
            return True
        except OSError:
            return False

    def close(self):
        self.socket.close()


def http_get(address, path, cookie=None):
    host, port = address.rsplit(':', 1)
    head = f'GET {path} HTTP/1.1\r\nHost: {address}\r\nConnection: close\r\n'
    if cookie is not None:
        head += f'Cookie: {cookie}\r\n'
    with socket.create_connection((host, int(port)), timeout=WAIT) as s:
        s.sendall((head + '\r\n').encode())
        return read_http_answer(s)


def read_http_answer(s):
    """The status and body of one HTTP answer (its body as Content-Length says)."""
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    head, _, body = data.partition(b'\r\n\r\n')
    status = int(head.split(b' ', 2)[1]) if head else 0
    m = re.search(rb'(?im)^content-length:\s*(\d+)', head)
    length = int(m.group(1)) if m else 0
    while len(body) < length:
        chunk = s.recv(4096)
        if not chunk:
            break
        body += chunk
    return status, body


def masked_text_frame(text):
    """One client-to-server WebSocket text frame (clients must mask)."""
    payload = text.encode()
    assert len(payload) < 126
    mask = os.urandom(4)
    return (bytes([0x81, 0x80 | len(payload)]) + mask
            + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))


class ChainTest(unittest.TestCase):
    """A fresh simulator, quillon and browser for each test, all ended by their ids.
    Subclasses say how quillon runs (WINDOW) and what the simulator is given (SIM_ARGS)."""

    WINDOW = False
    SIM_ARGS = ()
    PHONE = False

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='quillon-page-')
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.sim = Simulator(os.environ['QM4SIM_PROGRAM'], self.sim_args())
        self.addCleanup(self.sim.stop)
        self.quillon = Quillon(os.environ['QUILLON_PROGRAM'], self.com1(), self.home,
                               window=self.WINDOW)
        self.addCleanup(self.quillon.stop)
        self.browser = Browser(phone=self.PHONE)
        self.addCleanup(self.browser.quit)
        self.driver = self.browser.driver

    def sim_args(self):
        return list(self.SIM_ARGS)

    def com1(self):
        return self.sim.device

    def open_page(self):
        open_page(self.driver, self.quillon)

    def wait_angles_shown(self):
        wait_page(self.driver, lambda d: shown_degrees(d, 'pan') is not None
                  and shown_degrees(d, 'tilt') is not None, message='no angles shown')

    def wait_service_settled(self):
        """The headless service's first reading of both axes is on the line: after it
        nothing more goes down the line unless someone asks."""
        self.sim.wait_first_readings()

