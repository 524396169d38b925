"""The control page on a phone (390x844, touch): nothing wider than the screen, every
control of both axes reachable and uncovered, STOP BOTH on screen wherever the page is
scrolled, and a finger's hold and tap work down the line."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain  # noqa: E402

chain.skip_unless_ready()

CONTROLS = ['.jog-ccw', '.jog-cw', 'input[type=range]', '.goto input', '.goto .go',
            '.goto .goto-stop']

# Where an element sits, and whether a tap in its middle reaches it (not the sticky bar
# or anything else drawn over it).
PLACE = """
const el = arguments[0];
const r = el.getBoundingClientRect();
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return {left: r.left, right: r.right, top: r.top, bottom: r.bottom,
        reached: hit === el || el.contains(hit)};
"""


class PhoneTest(chain.ChainTest):
    PHONE = True

    def setUp(self):
        super().setUp()
        self.open_page()
        self.wait_angles_shown()
        self.wait_service_settled()
        self.stop_all = self.driver.find_element('id', 'stop-all')

    def place(self, element):
        return self.driver.execute_script(PLACE, element)

    def assert_on_screen(self, element, what):
        p = self.place(element)
        self.assertTrue(p['reached'], f'{what} is covered: {p}')
        self.assertGreaterEqual(p['left'], 0, what)
        self.assertLessEqual(p['right'], 390, what)
        self.assertGreaterEqual(p['top'], 0, what)
        self.assertLessEqual(p['bottom'], 844, what)

    def touch(self, kind, element=None):
        """A finger on the screen through DevTools: chromedriver's own touch actions
        forget a finger that is down between two of its calls."""
        points = []
        if element is not None:
            p = self.place(element)
            points = [{'x': (p['left'] + p['right']) / 2, 'y': (p['top'] + p['bottom']) / 2}]
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent',
                                    {'type': kind, 'touchPoints': points})

    def tap(self, element):
        self.touch('touchStart', element)
        self.touch('touchEnd')

    def test_every_control_is_reachable_with_stop_both_on_screen(self):
        self.assertLessEqual(self.driver.execute_script(
            'return document.documentElement.scrollWidth;'), 390, 'the page scrolls sideways')
        for axis in ('pan', 'tilt'):
            for selector in CONTROLS:
                with self.subTest(f'{axis} {selector}'):
                    control = chain.axis_element(self.driver, axis, selector)
                    self.driver.execute_script(
                        'arguments[0].scrollIntoView({block: "center"});', control)
                    self.assert_on_screen(control, selector)
                    self.assert_on_screen(self.stop_all, 'STOP BOTH')

    def test_a_finger_holds_a_jog_and_stop_both_ends_a_goto(self):
        cw = chain.axis_element(self.driver, 'tilt', '.jog-cw')
        self.driver.execute_script('arguments[0].scrollIntoView({block: "center"});', cw)
        since = self.sim.mark()
        self.touch('touchStart', cw)
        at, _ = self.sim.wait_frame('B>010', since)
        self.touch('touchEnd')
        at, _ = self.sim.wait_frame(chain.STOP_TILT, at)

        chain.axis_element(self.driver, 'tilt', '.goto input').send_keys('100')
        self.tap(chain.axis_element(self.driver, 'tilt', '.goto .go'))
        at, _ = self.sim.wait_frame(lambda f: f.startswith('B<'), at)
        self.tap(self.stop_all)
        self.sim.wait_frame(chain.STOP_TILT, at)
        self.assertGreater(self.sim.wait_at_rest(chain.TILT_NODE), 150, 'ran on to its target')


if __name__ == '__main__':
    sys.exit(chain.main())
