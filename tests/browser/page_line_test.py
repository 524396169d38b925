"""The line unplugged under an open page and plugged back: the page says so, naming the
device, and works again without being reloaded."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain  # noqa: E402

chain.skip_unless_ready()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402


class LineLostAndBackTest(chain.ChainTest):

    def sim_args(self):
        # A stable name for the device across unplug and plug, as udev gives an adapter.
        self.link = os.path.join(self.home, 'positioner')
        return ['--link', self.link]

    def com1(self):
        return self.link

    def wait_line_pill(self, text, kind):
        pill = self.driver.find_element('id', 'line')
        chain.wait_page(self.driver, lambda d: pill.text == text
                        and pill.get_attribute('data-kind') == kind,
                        message=f'the line never showed as {text!r}')

    def test_page_follows_the_line_away_and_back_then_works_without_a_reload(self):
        self.open_page()
        self.wait_line_pill(f'Line open: {self.link}', 'ok')
        self.wait_service_settled()
        self.driver.execute_script('window.__sameDocument = true;')

        self.sim.command('unplug', 'unplugged')
        self.wait_line_pill(f'Line lost: {self.link}', 'bad')
        notices = self.driver.find_element('id', 'notices')
        chain.wait_page(self.driver, lambda d: self.link in notices.text,
                        message='no message names the device')

        since = self.sim.mark()
        self.sim.command('plug', 'device: ')
        self.wait_line_pill(f'Line back: {self.link}', 'ok')
        # The service stops both axes on the line that came back and reads them.
        at, _ = self.sim.wait_frame('Af', since)
        self.assertTrue(chain.connected(self.driver))
        self.assertTrue(self.driver.execute_script('return window.__sameDocument === true;'),
                        'the page was reloaded')

        button = chain.axis_element(self.driver, 'pan', '.jog-cw')
        ActionChains(self.driver).click_and_hold(button).perform()
        at, _ = self.sim.wait_frame('A>010', at)
        ActionChains(self.driver).release().perform()
        self.sim.wait_frame(chain.STOP_PAN, at)


if __name__ == '__main__':
    sys.exit(chain.main())
