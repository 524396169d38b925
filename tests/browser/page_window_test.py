"""The control page beside the window: a go-to the operator starts in the window is
drawn on the page as it runs, and STOP BOTH on the page ends it."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain  # noqa: E402

chain.skip_unless_ready()

READING_TOLERANCE = 0.5  # a count is 0.37 degree, shown on the half-degree grid
# A go-to of 20 degrees takes seconds and the panel reads the axis every tick (100 ms).
LIVE_CHANGES = 5


class PageBesideTheWindowTest(chain.ChainTest):
    WINDOW = True

    def setUp(self):
        super().setUp()
        self.open_page()
        self.status = chain.axis_element(self.driver, 'pan', '.goto-status')

    def start_window_goto(self, target):
        since = self.sim.mark()
        self.quillon.start_pan_goto(target)
        chain.wait_page(self.driver, lambda d: self.status.text == f'Going to {target}°',
                        message='the page never showed the go-to')
        self.sim.wait_frame(lambda f: f.startswith('A>'), since)
        return since

    def test_goto_started_in_the_window_is_drawn_live(self):
        self.driver.execute_script(chain.RECORD_CHANGES)
        self.start_window_goto(200)
        chain.wait_page(self.driver, lambda d: not self.status.is_displayed(), timeout=60,
                        message='the go-to never ended on the page')
        changes = [c for c in chain.recorded_changes(self.driver) if c[0] == 'pan']
        while_running = {text for _, text, running, _ in changes if running}
        self.assertGreaterEqual(len(while_running), LIVE_CHANGES, changes)
        rest = self.sim.wait_at_rest(chain.PAN_NODE)
        self.quillon.wait_driver(f'get {chain.PAN_GOTO_STOP}', 'checked')
        shown = chain.shown_degrees(self.driver, 'pan')
        self.assertAlmostEqual(shown, rest, delta=READING_TOLERANCE)
        self.assertEqual(self.quillon.ask('get 1055'), f'ok {shown:.1f}')

    def test_stop_both_on_the_page_ends_a_goto_started_in_the_window(self):
        since = self.start_window_goto(300)
        at, _ = self.sim.wait_frame('Af', since)  # the go-to is under way on the line
        self.driver.find_element('id', 'stop-all').click()
        self.sim.wait_frame(chain.STOP_PAN, at)
        chain.wait_page(self.driver, lambda d: not self.status.is_displayed(),
                        message='the page still shows the go-to')
        self.quillon.wait_driver(f'get {chain.PAN_GOTO_STOP}', 'checked')
        self.assertLess(self.sim.wait_at_rest(chain.PAN_NODE), 250, 'ran on to its target')


if __name__ == '__main__':
    sys.exit(chain.main())
