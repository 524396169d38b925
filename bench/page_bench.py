#!/usr/bin/python3
"""The control page's figures, measured end to end: qm4-sim on a pseudo-terminal, the
built `quillon --headless` serving the page on it, headless Chromium driven by selenium.

  page weight       every byte the first visit loads (DevTools' encoded lengths: headers
                    and bodies as they came over the socket, the 303 included)
  reading -> page   a feedback reply the simulator sent to the number on the page
                    changing (a MutationObserver's time in the page)
  release -> stop   the page's pointerup to the stop frame reaching the simulator
  tab closed/frozen -> stop
                    closing the tab (or freezing the browser) while it holds a jog, to
                    the stop frame
  CPU               quillon's CPU time (/proc/PID/stat) during the same go-to of both
                    axes, started by a rotctld client, with no page open and with five

Times across processes are time.monotonic() (CLOCK_MONOTONIC): the simulator's log lines
carry no time, so each is timed as this script's reader thread receives it (through a
pipe, well under a millisecond late); the page's times are mapped onto the same clock by
the shortest of several script round trips (its half is printed as the uncertainty).

Usage: /usr/bin/python3 bench/page_bench.py [--build build/release] [--runs 10]
(Debian's interpreter, where python3-selenium lives.)
"""

import argparse
import os
import re
import socket
import statistics
import sys
import tempfile
import shutil
import signal
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests',
                                'browser'))
import chain  # noqa: E402

REPLY = re.compile(r'reply: \S+ node=(\d+)')
PAGES = 5
TICKS_PER_SECOND = os.sysconf('SC_CLK_TCK')


def spread(values, unit='ms', scale=1000.0):
    values = sorted(v * scale for v in values)
    p90 = values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]
    return (f'median {statistics.median(values):.1f} {unit}, p90 {p90:.1f}, '
            f'min {values[0]:.1f}, max {values[-1]:.1f} (n={len(values)})')


def cpu_seconds(pid):
    """The CPU time of all of pid's threads, in nanoseconds' precision (schedstat) where
    the kernel has it; /proc/PID/stat counts in ticks of 10 ms."""
    try:
        total = 0
        for task in os.listdir(f'/proc/{pid}/task'):
            with open(f'/proc/{pid}/task/{task}/schedstat') as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        with open(f'/proc/{pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND  # utime + stime


class Rig:
    def __init__(self, build):
        self.home = tempfile.mkdtemp(prefix='quillon-bench-')
        self.sim = chain.Simulator(os.path.join(build, 'src/sim/qm4-sim'), ['--verbose'])
        self.quillon = chain.Quillon(os.path.join(build, 'src/app/quillon'), self.sim.device,
                                     self.home)
        _, line = self.quillon.wait_line(self.quillon.err, chain.ROTCTLD_PORT.search)
        self.rotctld = socket.create_connection(
            ('127.0.0.1', int(chain.ROTCTLD_PORT.search(line).group(1))), timeout=chain.WAIT)
        self.sim.wait_first_readings()
        self.browser = None

    def new_browser(self):
        if self.browser:
            self.browser.quit()
        self.browser = chain.Browser()
        return self.browser.driver

    def rotctl(self, line):
        self.rotctld.sendall(line.encode() + b'\n')
        answer = b''
        while not answer.endswith(b'\n'):
            chunk = self.rotctld.recv(256)
            if not chunk:
                raise ConnectionError(f'{line}: the service closed the connection after '
                                      f'{answer!r}')
            answer += chunk
        return answer.decode().strip()

    def both_at_rest(self, since):
        """Both axes have started (a jog frame each since `since`) and come to rest."""
        for prefix in ('A', 'B'):
            self.sim.wait_frame(re.compile(prefix + r'[<>]0\d\d'), since)
        for node in (chain.PAN_NODE, chain.TILT_NODE):
            self.sim.wait_at_rest(node, timeout=120)

    def close(self):
        if self.browser:
            self.browser.quit()
        self.rotctld.close()
        self.quillon.stop()
        self.sim.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def page_weight(rig):
    driver = rig.new_browser()
    chain.network_events(driver)
    chain.open_page(driver, rig.quillon)
    chain.wait_page(driver, lambda d: chain.shown_degrees(d, 'pan') is not None)
    total, files, frames = 0, [], 0
    for method, p in chain.network_events(driver):
        if method == 'Network.requestWillBeSent' and 'redirectResponse' in p:
            total += p['redirectResponse'].get('encodedDataLength', 0)
        elif method == 'Network.responseReceived':
            files.append(p['response']['url'].rsplit('/', 1)[-1] or '/')
        elif method == 'Network.loadingFinished':
            total += p['encodedDataLength']
        elif method == 'Network.webSocketFrameReceived':
            frames = max(frames, len(p['response']['payloadData']))
    print(f'page weight: {total} bytes over {len(files)} responses {files}; '
          f'goal under 100 kB; largest state message {frames} bytes')


def reading_to_page(rig, rounds=3):
    driver = rig.new_browser()
    chain.open_page(driver, rig.quillon)
    chain.wait_page(driver, lambda d: chain.shown_degrees(d, 'pan') is not None)
    clock = chain.BrowserClock(driver)
    latencies = []
    for i in range(rounds):
        target = 300 if i % 2 == 0 else 60
        driver.execute_script(chain.RECORD_CHANGES)
        since = rig.sim.mark()
        box = chain.axis_element(driver, 'pan', '.goto input')
        box.clear()
        box.send_keys(str(target))
        chain.axis_element(driver, 'pan', '.goto .go').click()
        status = chain.axis_element(driver, 'pan', '.goto-status')
        chain.wait_page(driver, lambda d: status.is_displayed())
        chain.wait_page(driver, lambda d: not status.is_displayed(), timeout=120)
        rig.sim.wait_at_rest(chain.PAN_NODE)
        with rig.sim.changed:
            replies = [t for t, text in rig.sim.out[since:]
                       if (m := REPLY.match(text)) and int(m.group(1)) == chain.PAN_NODE]
        for axis, _, _, page_ms in chain.recorded_changes(driver):
            if axis != 'pan':
                continue
            shown = clock.monotonic(page_ms)
            # The reply that made it: the nearest in time. Replies come a tick (100 ms)
            # apart, and a change may seem to come a little before its reply, by what
            # the clocks' mapping and the reader thread cannot tell apart.
            if replies:
                latencies.append(shown - min(replies, key=lambda t: abs(shown - t)))
    over = sorted(round(x * 1000, 1) for x in latencies if x > 0.05)
    print(f'reading -> page: {spread(latencies)}; goal under 50 ms '
          f'(clock uncertainty ±{clock.uncertainty * 1000:.1f} ms); over 50 ms: {over}')


RECORD_RELEASE = """
window.__up = null;
document.addEventListener('pointerup',
    (e) => { window.__up = performance.timeOrigin + e.timeStamp; }, true);
"""


def release_to_stop(rig, runs):
    from selenium.webdriver.common.action_chains import ActionChains
    driver = rig.new_browser()
    chain.open_page(driver, rig.quillon)
    driver.execute_script(RECORD_RELEASE)
    clock = chain.BrowserClock(driver)
    latencies = []
    for i in range(runs):
        direction = 'cw' if i % 2 == 0 else 'ccw'
        since = rig.sim.mark()
        button = chain.axis_element(driver, 'pan', f'.jog-{direction}')
        ActionChains(driver).click_and_hold(button).perform()
        at, _ = rig.sim.wait_frame(re.compile(r'A[<>]0\d\d'), since)
        for _ in range(3):
            at, _ = rig.sim.wait_frame('Af', at + 1)
        ActionChains(driver).release().perform()
        at, _ = rig.sim.wait_frame(chain.STOP_PAN, at)
        stop_time = rig.sim.out[at][0]
        up = driver.execute_script('return window.__up;')
        latencies.append(stop_time - clock.monotonic(up))
        rig.sim.wait_at_rest(chain.PAN_NODE)
    print(f'release -> stop frame: {spread(latencies)}; goal under 150 ms')


def gone_to_stop(rig, runs):
    from selenium.webdriver.common.action_chains import ActionChains
    results = {'tab closed': [], 'browser frozen': []}
    for i in range(runs):
        for way in results:
            driver = rig.new_browser()
            chain.open_page(driver, rig.quillon)
            if way == 'tab closed':
                # The page in a second tab, the one in front: hiding it would let go.
                chain.open_another_tab(driver, rig.quillon)
            since = rig.sim.mark()
            direction = 'cw' if i % 2 == 0 else 'ccw'
            button = chain.axis_element(driver, 'pan', f'.jog-{direction}')
            ActionChains(driver).click_and_hold(button).perform()
            at, _ = rig.sim.wait_frame(re.compile(r'A[<>]0\d\d'), since)
            if way == 'tab closed':
                # The page's own tab goes; the first tab keeps the browser.
                gone = time.monotonic()
                driver.close()
            else:
                gone = time.monotonic()
                rig.browser.signal(signal.SIGSTOP)
            at, _ = rig.sim.wait_frame(chain.STOP_PAN, at)
            results[way].append(rig.sim.out[at][0] - gone)
            if way == 'browser frozen':
                rig.browser.signal(signal.SIGCONT)
            rig.sim.wait_at_rest(chain.PAN_NODE)
    for way, latencies in results.items():
        print(f'{way} mid-jog -> stop frame: {spread(latencies)}; goal under 700 ms')


def open_pages(rig, count):
    driver = rig.new_browser()
    chain.open_page(driver, rig.quillon)
    for _ in range(count - 1):
        chain.open_another_tab(driver, rig.quillon)


def cpu_during_goto(rig, rounds):
    pid = rig.quillon.proc.pid
    shares = {0: [], PAGES: []}
    # From the middle, so every go-to below moves both axes.
    rig.rotctl('P 180 180')
    rig.sim.wait_where(
        lambda axes: all(abs(deg - 180) <= 2 and not moving for deg, moving in axes.values()),
        120, 'both axes within 2 degrees of 180 and at rest')
    target = 300
    for _ in range(rounds):
        for pages in (0, PAGES):
            if pages:
                open_pages(rig, pages)
            elif rig.browser:
                rig.browser.quit()
                rig.browser = None
            since = rig.sim.mark()
            wall, cpu = time.monotonic(), cpu_seconds(pid)
            answer = rig.rotctl(f'P {target} {target}')
            if answer != 'RPRT 0':
                raise AssertionError(f'P {target} {target} answered {answer}')
            rig.both_at_rest(since)
            shares[pages].append((cpu_seconds(pid) - cpu) / (time.monotonic() - wall))
            target = 360 - target
    none, five = statistics.median(shares[0]), statistics.median(shares[PAGES])
    print(f'CPU during a go-to of both axes: {none * 100:.2f}% of a core with no page, '
          f'{five * 100:.2f}% with {PAGES}; difference {(five - none) * 100:.2f} points; '
          f'goal under 3 (runs: {[round(x * 100, 2) for x in shares[0]]} / '
          f'{[round(x * 100, 2) for x in shares[PAGES]]})')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--build', default='build/release')
    parser.add_argument('--runs', type=int, default=10)
    args = parser.parse_args()
    missing = chain.missing_prerequisites()
    if missing:
        sys.exit('missing: ' + ', '.join(missing) + ' (scripts/setup installs them)')
    rig = Rig(args.build)
    try:
        page_weight(rig)
        reading_to_page(rig)
        release_to_stop(rig, args.runs)
        gone_to_stop(rig, max(3, args.runs // 2))
        cpu_during_goto(rig, 3)
    finally:
        rig.close()


if __name__ == '__main__':
    main()
