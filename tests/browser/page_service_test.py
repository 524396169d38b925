"""The control page on the headless service: what it shows on load, a held jog from the
first press to the stop frame on the line however the hold ends, and a go-to sent from
the page."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain  # noqa: E402

chain.skip_unless_ready()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

READING_TOLERANCE = 0.5  # a count is 0.37 degree, shown on the half-degree grid
# Readings the panel takes while a jog is held before the test lets go: at one a tick
# (100 ms) that is longer than the server's 500 ms without a frame from the page, so
# only the page's heartbeats can have kept the jog alive.
READINGS_WHILE_HELD = 7
GOTO_TOLERANCE = 1.0  # where a go-to may end: the loop stops once gain x error < 1


def press_pointer(driver, axis, direction):
    button = chain.axis_element(driver, axis, f'.jog-{direction}')
    ActionChains(driver).click_and_hold(button).perform()


def release_pointer(driver):
    ActionChains(driver).release().perform()


def press_key(key):
    return lambda driver, axis, direction: ActionChains(driver).key_down(key).perform()


def release_key(key):
    return lambda driver: ActionChains(driver).key_up(key).perform()


# name, axis, direction, press, let go, the jog frame, the stop frame
HOLDS = [
    ('pointer on pan CW', 'pan', 'cw', press_pointer, release_pointer, 'A>010', chain.STOP_PAN),
    ('arrow right (pan CW)', 'pan', 'cw', press_key(Keys.ARROW_RIGHT),
     release_key(Keys.ARROW_RIGHT), 'A>010', chain.STOP_PAN),
    ('arrow down (tilt CCW)', 'tilt', 'ccw', press_key(Keys.ARROW_DOWN),
     release_key(Keys.ARROW_DOWN), 'B<010', chain.STOP_TILT),
]


def close_tab(test):
    test.driver.close()
    test.driver.switch_to.window(test.driver.window_handles[0])


def kill_browser(test):
    test.browser.signal(signal.SIGKILL)


def freeze_browser(test):
    # Every process of the browser stops where it is, its sockets still open: a laptop
    # whose lid closed, a phone the system put to sleep.
    test.browser.signal(signal.SIGSTOP)


def thaw_browser(test):
    test.browser.signal(signal.SIGCONT)
    close_tab(test)


# name, how the page goes, what the service logs for it (None: either way is right),
# what brings the browser back for the next row
GOINGS = [
    ('tab closed', close_tab, None, None),
    ('browser frozen', freeze_browser, 'a page went quiet while jogging: pan stopped',
     thaw_browser),
    ('browser killed', kill_browser, 'a page closed while jogging: pan stopped', None),  # last
]


class PageOnTheServiceTest(chain.ChainTest):

    def setUp(self):
        super().setUp()
        self.open_page()
        self.wait_angles_shown()
        self.wait_service_settled()

    def test_first_visit_shows_both_angles_and_drops_the_token_from_the_address(self):
        where = self.sim.where()
        self.assertAlmostEqual(chain.shown_degrees(self.driver, 'pan'), where[chain.PAN_NODE][0],
                               delta=READING_TOLERANCE)
        self.assertAlmostEqual(chain.shown_degrees(self.driver, 'tilt'),
                               where[chain.TILT_NODE][0], delta=READING_TOLERANCE)
        self.assertEqual(self.driver.current_url, self.quillon.base_url)

    def test_held_jog_runs_until_let_go_then_stops(self):
        for name, axis, direction, press, let_go, jog, stop in HOLDS:
            with self.subTest(name):
                node = chain.PAN_NODE if axis == 'pan' else chain.TILT_NODE
                since = self.sim.mark()
                press(self.driver, axis, direction)
                at, _ = self.sim.wait_frame(jog, since)
                reading = jog[0] + 'f'
                for _ in range(READINGS_WHILE_HELD):
                    at, _ = self.sim.wait_frame(reading, at + 1)
                held = self.sim.frames(since)
                self.assertNotIn(stop, held, 'stopped while still held')
                self.assertTrue(self.sim.where()[node][1], 'the axis does not move')
                let_go(self.driver)
                self.sim.wait_frame(stop, at)
                self.sim.wait_at_rest(node)

    def test_hold_ends_with_a_stop_when_the_page_goes(self):
        for name, go, logged, back in GOINGS:
            with self.subTest(name):
                chain.open_another_tab(self.driver, self.quillon)
                since = self.sim.mark()
                log_since = len(self.quillon.err)
                press_pointer(self.driver, 'pan', 'cw')
                at, _ = self.sim.wait_frame('A>010', since)
                go(self)
                self.sim.wait_frame(chain.STOP_PAN, at)
                self.sim.wait_at_rest(chain.PAN_NODE)
                if logged:
                    self.quillon.wait_line(self.quillon.err, lambda t: logged in t, log_since)
                if back:
                    back(self)

    def test_goto_from_the_page_ends_at_its_target(self):
        target = 200
        since = self.sim.mark()
        box = chain.axis_element(self.driver, 'pan', '.goto input')
        box.send_keys(str(target))
        chain.axis_element(self.driver, 'pan', '.goto .go').click()
        self.sim.wait_frame(lambda f: f.startswith('A>'), since)
        status = chain.axis_element(self.driver, 'pan', '.goto-status')
        chain.wait_page(self.driver, lambda d: status.text == f'Going to {target}°')
        chain.wait_page(self.driver, lambda d: not status.is_displayed(), timeout=60,
                        message='the go-to never ended')
        rest = self.sim.wait_at_rest(chain.PAN_NODE)
        self.assertAlmostEqual(rest, target, delta=GOTO_TOLERANCE)
        self.assertAlmostEqual(chain.shown_degrees(self.driver, 'pan'), rest,
                               delta=READING_TOLERANCE)


if __name__ == '__main__':
    sys.exit(chain.main())
