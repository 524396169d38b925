// The page's safety and its commands, driven through its own DOM with the socket
// faked: each scenario prints "PASS name" or "FAIL name: why" into #harness-result,
// then "DONE". The browser runs on virtual time, so waits cost no real time.
'use strict';

(() => {
  const results = [];
  const pageErrors = [];
  window.addEventListener('error', (e) => pageErrors.push(String(e.message)));

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const latest = () => FakeSocket.all[FakeSocket.all.length - 1];
  const axisEl = (axis) => document.querySelectorAll('.axis')[axis === 'pan' ? 0 : 1];
  const q = (axis, sel) => axisEl(axis).querySelector(sel);

  function check(cond, why) {
    if (!cond) {
      throw new Error(why);
    }
  }
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  const show = (v) => JSON.stringify(v);

  async function waitFor(cond, ms = 30000) {
    const start = performance.now();
    while (!cond()) {
      check(performance.now() - start < ms, 'timed out waiting');
      await sleep(10);
    }
  }

  function state(over = {}) {
    const axis = (name) => ({
      axis: name, position: 10.5, limits: { known: true, ccw: 25, cw: 990 },
      goto: { running: false, target: 0 }, jog: 0, speed: { step: 10, text: '5.0' },
    });
    return Object.assign({
      type: 'state', axes: [axis('pan'), axis('tilt')],
      line: { state: 'open', device: '/dev/ttyUSB0' }, others: 0,
    }, over);
  }

  // A new connection: the current one closed by the server, the page's next socket
  // opened and given a state. Focus is left nowhere.
  async function fresh() {
    const old = latest();
    if (old.readyState !== FakeSocket.CLOSED) {
      old.serverClose();
    }
    const count = FakeSocket.all.length;
    await waitFor(() => FakeSocket.all.length > count);
    const ws = latest();
    ws.serverOpen();
    ws.serverSend(state());
    document.activeElement && document.activeElement.blur();
    return ws;
  }

  function pointer(el, type, { id = 1, outside = false } = {}) {
    const r = el.getBoundingClientRect();
    return el.dispatchEvent(new PointerEvent(type, {
      pointerId: id, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
      bubbles: true, cancelable: true,
      clientX: outside ? r.right + 30 : r.left + r.width / 2, clientY: r.top + r.height / 2,
    }));
  }

  function key(el, type, k, extra = {}) {
    return el.dispatchEvent(new KeyboardEvent(type, { key: k, bubbles: true, cancelable: true, ...extra }));
  }

  const ops = (ws, from = 0) => ws.sent.slice(from).map((m) => m.op);
  const last = (ws) => ws.sent[ws.sent.length - 1];
  const jog = (axis, dir) => ({ op: 'jog', axis, dir });
  const release = (axis) => ({ op: 'release', axis });

  // Pressed, then ended by `end`: a release follows, and nothing after it.
  async function expectHoldEndedBy(axis, dir, end) {
    const ws = await fresh();
    const button = q(axis, `.jog-${dir}`);
    pointer(button, 'pointerdown');
    check(same(ws.sent[0], jog(axis, dir)), `first sent ${show(ws.sent[0])}`);
    await sleep(250);
    end(button);
    check(same(last(ws), release(axis)), `last sent ${show(last(ws))}`);
    const after = ws.sent.length;
    await sleep(500);
    check(ws.sent.length === after, `sent after the release: ${show(ops(ws, after))}`);
  }

  const scenarios = {
    async load_sends_nothing() {
      const ws = FakeSocket.all[0];
      check(FakeSocket.all.length === 1, 'more than one socket at load');
      check(/\/ws$/.test(ws.url), `socket url ${ws.url}`);
      check(q('pan', '.jog-cw').disabled, 'jog enabled before the socket opened');
      check(!document.getElementById('stop-all').disabled, 'STOP BOTH AXIS disabled');
      ws.serverOpen();
      ws.serverSend(state());
      await sleep(2000);
      check(ws.sent.length === 0, `sent on load: ${show(ws.sent)}`);
    },

    async hold_sends_alive_every_100_ms() {
      const ws = await fresh();
      const times = [];
      const send = ws.send.bind(ws);
      ws.send = (text) => { times.push(performance.now()); send(text); };
      pointer(q('pan', '.jog-cw'), 'pointerdown');
      await sleep(1000);
      pointer(q('pan', '.jog-cw'), 'pointerup');
      const alive = ops(ws).filter((op) => op === 'alive').length;
      check(alive >= 9 && alive <= 11, `${alive} alive in 1 s`);
      const gaps = times.slice(1).map((t, i) => t - times[i]);
      check(Math.max(...gaps.slice(0, -1)) <= 150, `gaps ${show(gaps)}`);
    },

    async pointerup_ends() { await expectHoldEndedBy('pan', 'cw', (b) => pointer(b, 'pointerup')); },
    async pointercancel_ends() {
      await expectHoldEndedBy('tilt', 'ccw', (b) => pointer(b, 'pointercancel'));
    },
    async pointerleave_ends() {
      await expectHoldEndedBy('pan', 'ccw', (b) => pointer(b, 'pointerleave'));
    },
    async lostpointercapture_ends() {
      await expectHoldEndedBy('tilt', 'cw', (b) => pointer(b, 'lostpointercapture'));
    },
    async sliding_off_ends() {
      await expectHoldEndedBy('pan', 'cw', (b) => {
        pointer(b, 'pointermove');
        pointer(b, 'pointermove', { outside: true });
      });
    },
    async window_blur_ends() {
      await expectHoldEndedBy('pan', 'cw', () => window.dispatchEvent(new Event('blur')));
    },
    async hidden_page_ends() {
      await expectHoldEndedBy('tilt', 'cw', () => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete document.visibilityState;
      });
    },

    async another_pointer_does_not_end_the_hold() {
      const ws = await fresh();
      const button = q('pan', '.jog-cw');
      pointer(button, 'pointerdown', { id: 1 });
      pointer(button, 'pointerup', { id: 2 });
      check(!ops(ws).includes('release'), `sent ${show(ops(ws))}`);
      pointer(button, 'pointerup', { id: 1 });
      check(same(last(ws), release('pan')), `last sent ${show(last(ws))}`);
    },

    async reconnect_never_resends_a_held_jog() {
      const first = await fresh();
      const button = q('pan', '.jog-ccw');
      pointer(button, 'pointerdown');
      key(document.body, 'keydown', 'ArrowUp');
      check(ops(first).filter((op) => op === 'jog').length === 2, `sent ${show(ops(first))}`);
      first.serverClose();
      await waitFor(() => latest() !== first);
      const second = latest();
      second.serverOpen();
      second.serverSend(state({ axes: [] }));
      await sleep(1500);
      key(document.body, 'keydown', 'ArrowUp', { repeat: true });
      pointer(button, 'pointermove');
      pointer(button, 'pointerup');
      key(document.body, 'keyup', 'ArrowUp');
      await sleep(500);
      check(second.sent.length === 0, `sent after reconnecting: ${show(second.sent)}`);
      pointer(button, 'pointerdown');
      pointer(button, 'pointerup');
      check(same(ops(second), ['jog', 'release']), `a new press sent ${show(ops(second))}`);
    },

    async nothing_is_sent_or_queued_while_disconnected() {
      const ws = await fresh();
      ws.serverClose();
      pointer(q('pan', '.jog-cw'), 'pointerdown');
      key(document.body, 'keydown', 'ArrowLeft');
      document.getElementById('stop-all').click();
      await waitFor(() => latest() !== ws);
      latest().serverOpen();
      await sleep(1000);
      check(latest().sent.length === 0, `sent after opening: ${show(latest().sent)}`);
      key(document.body, 'keyup', 'ArrowLeft');
      pointer(q('pan', '.jog-cw'), 'pointerup');
    },

    async escape_stops_and_forgets_the_hold() {
      const ws = await fresh();
      key(document.body, 'keydown', 'ArrowLeft');
      check(same(ws.sent[0], jog('pan', 'ccw')), `first sent ${show(ws.sent[0])}`);
      check(!key(document.body, 'keydown', 'Escape'), 'Escape not taken');
      check(last(ws).op === 'stopAll', `last sent ${show(last(ws))}`);
      const after = ws.sent.length;
      await sleep(500);
      key(document.body, 'keyup', 'ArrowLeft');
      check(ws.sent.length === after, `sent after the stop: ${show(ops(ws, after))}`);
    },

    async escape_stops_in_a_field_too() {
      const ws = await fresh();
      q('pan', 'input[type=number]').focus();
      key(document.activeElement, 'keydown', 'Escape');
      check(same(ops(ws), ['stopAll']), `sent ${show(ops(ws))}`);
    },

    async space_stops_on_buttons_and_the_speed_bar() {
      const ws = await fresh();
      for (const sel of ['.go', '.jog-cw', 'input[type=range]']) {
        q('tilt', sel).focus();
        check(!key(document.activeElement, 'keydown', ' '), `Space kept its default on ${sel}`);
        check(!key(document.activeElement, 'keyup', ' '), `Space release clicks ${sel}`);
      }
      check(same(ops(ws), ['stopAll', 'stopAll', 'stopAll']), `sent ${show(ops(ws))}`);
    },

    async space_types_in_the_target_field() {
      const ws = await fresh();
      q('pan', 'input[type=number]').focus();
      check(key(document.activeElement, 'keydown', ' '), 'Space prevented in the field');
      check(ws.sent.length === 0, `sent ${show(ws.sent)}`);
    },

    async arrows_jog_while_held() {
      const ws = await fresh();
      const table = [
        ['ArrowLeft', 'pan', 'ccw'], ['ArrowRight', 'pan', 'cw'],
        ['ArrowUp', 'tilt', 'cw'], ['ArrowDown', 'tilt', 'ccw'],
      ];
      for (const [k, axis, dir] of table) {
        const from = ws.sent.length;
        check(!key(document.body, 'keydown', k), `${k} scrolls`);
        key(document.body, 'keydown', k, { repeat: true });
        key(document.body, 'keyup', k);
        const sent = ws.sent.slice(from).filter((m) => m.op !== 'alive');
        check(same(sent, [jog(axis, dir), release(axis)]), `${k} sent ${show(sent)}`);
      }
    },

    async arrows_leave_fields_and_shortcuts_alone() {
      const ws = await fresh();
      key(document.body, 'keydown', 'ArrowLeft', { altKey: true });
      key(document.body, 'keyup', 'ArrowLeft', { altKey: true });
      for (const sel of ['input[type=number]', 'input[type=range]']) {
        q('pan', sel).focus();
        check(key(document.activeElement, 'keydown', 'ArrowUp'), `ArrowUp prevented in ${sel}`);
        key(document.activeElement, 'keyup', 'ArrowUp');
      }
      check(ws.sent.length === 0, `sent ${show(ws.sent)}`);
    },

    async enter_held_on_a_jog_button() {
      const ws = await fresh();
      q('tilt', '.jog-ccw').focus();
      key(document.activeElement, 'keydown', 'Enter');
      key(document.activeElement, 'keydown', 'Enter', { repeat: true });
      key(document.activeElement, 'keyup', 'Enter');
      const sent = ws.sent.filter((m) => m.op !== 'alive');
      check(same(sent, [jog('tilt', 'ccw'), release('tilt')]), `sent ${show(sent)}`);
    },

    async stop_all_on_press() {
      const ws = await fresh();
      pointer(document.getElementById('stop-all'), 'pointerdown');
      check(same(ops(ws), ['stopAll']), `sent ${show(ops(ws))}`);
      check(document.querySelector('button, input, [tabindex]').id === 'stop-all',
            'STOP BOTH AXIS is not first in tab order');
    },

    async speed_sends_its_step_and_keeps_it() {
      const ws = await fresh();
      const range = q('tilt', 'input[type=range]');
      range.value = '17';
      range.dispatchEvent(new Event('input', { bubbles: true }));
      range.dispatchEvent(new Event('change', { bubbles: true }));
      check(same(ws.sent, [{ op: 'speed', axis: 'tilt', step: 17 }]), `sent ${show(ws.sent)}`);
      check(q('tilt', '.speed-text').textContent === '8.5 deg/s', 'speed text');
      check(range.getAttribute('aria-valuetext') === '8.5 deg/s', 'speed bar value text');
      ws.serverSend(state());  // older than the change: the bar stays where it was put
      check(range.value === '17', `bar went back to ${range.value}`);
    },

    async goto_sends_only_whole_degrees_in_range() {
      const ws = await fresh();
      const input = q('pan', 'input[type=number]');
      const form = q('pan', '.goto');
      for (const text of ['361', '-1', '12.5', '', '1e2']) {
        input.value = text;
        form.requestSubmit();
        check(input.getAttribute('aria-invalid') === 'true', `${show(text)} not marked`);
      }
      check(ws.sent.length === 0, `sent ${show(ws.sent)}`);
      for (const text of ['0', '90', '360']) {
        input.value = text;
        form.requestSubmit();
      }
      q('pan', '.goto-stop').click();
      const expected = [0, 90, 360].map((t) => ({ op: 'goto', axis: 'pan', target: t }));
      expected.push({ op: 'gotoStop', axis: 'pan' });
      check(same(ws.sent, expected), `sent ${show(ws.sent)}`);
      check(input.getAttribute('aria-invalid') === 'false', 'still marked');
    },

    async state_is_shown() {
      const ws = await fresh();
      const s = state({ others: 2, line: { state: 'lost', device: '/dev/x' } });
      s.axes[0].position = 123.5;
      s.axes[0].goto = { running: true, target: 200 };
      s.axes[1].position = null;
      s.axes[1].limits = { known: false };
      s.axes[1].jog = 2;
      ws.serverSend(s);
      check(q('pan', '.position').textContent === '123.5°', 'pan position');
      check(q('pan', '.needle').getAttribute('transform') === 'rotate(123.5)', 'needle');
      check(!q('pan', '.goto-status').hidden, 'go-to status hidden');
      check(q('pan', '.goto-status').textContent === 'Going to 200°', 'go-to text');
      check(!q('pan', '.target').hasAttribute('hidden'), 'target marker hidden');
      check(q('tilt', '.position').textContent === '—', 'tilt without reading');
      check(q('tilt', '.jog-cw').classList.contains('moving'), 'tilt CW not shown moving');
      check(document.getElementById('others').textContent === '2 other clients', 'others');
      check(document.getElementById('line').textContent === 'Line lost: /dev/x', 'line');
      ws.serverSend(state());
      check(q('pan', '.goto-status').hidden, 'go-to status still shown');
      check(q('pan', '.target').hasAttribute('hidden'), 'target marker still shown');
    },

    async notices_are_text_and_dismissable() {
      const ws = await fresh();
      const list = document.getElementById('notices');
      list.replaceChildren();
      ws.serverSend({ type: 'notice', id: 1, text: '<b>no</b>\nline two' });
      ws.serverSend({ type: 'notice', id: 1, text: 'again' });
      check(list.children.length === 1, `${list.children.length} notices for one id`);
      check(!list.querySelector('b'), 'notice text became markup');
      for (let id = 2; id <= 12; ++id) {
        ws.serverSend({ type: 'notice', id, text: `n${id}` });
      }
      check(list.children.length === 8, `${list.children.length} notices kept`);
      list.querySelector('.dismiss').click();
      check(list.children.length === 7, 'dismiss did not remove');
    },

    async hostile_messages_are_ignored() {
      const ws = await fresh();
      for (const data of ['not json', 'null', '"x"', '{"type":"state","axes":"x"}',
                          '{"type":"state","axes":[null,{"axis":"__proto__"}]}',
                          '{"type":"state","line":{"state":"constructor","device":"x"}}',
                          '{"type":"notice","id":{},"text":"x"}', '{"type":"notice","id":1}']) {
        ws.onmessage({ data });
      }
      ws.serverSend(state());
      check(q('pan', '.position').textContent === '10.5°', 'page stopped showing state');
    },

    async reconnect_backs_off() {
      await fresh();
      await sleep(6000);  // a connection that lasted starts the back-off afresh
      const gaps = [];
      for (let i = 0; i < 4; ++i) {
        const ws = latest();
        const closedAt = performance.now();
        ws.serverClose();
        await waitFor(() => latest() !== ws);
        gaps.push(performance.now() - closedAt);
      }
      check(gaps.every((g, i) => i === 0 || g > gaps[i - 1]), `gaps ${show(gaps)}`);
      check(gaps.every((g) => g <= 10000), `gaps ${show(gaps)}`);
      latest().serverOpen();
    },

    async coming_back_to_the_page_reconnects_at_once() {
      const ws = await fresh();
      ws.serverClose();
      check(latest() === ws, 'reconnected without waiting');
      document.dispatchEvent(new Event('visibilitychange'));
      check(latest() !== ws, 'still waiting after the page came back');
      latest().serverOpen();
      await sleep(500);
      check(latest().sent.length === 0, `sent ${show(latest().sent)}`);
    },

    async no_page_errors() {
      check(pageErrors.length === 0, show(pageErrors));
    },
  };

  async function run() {
    for (const [name, scenario] of Object.entries(scenarios)) {
      try {
        await scenario();
        results.push(`PASS ${name}`);
      } catch (e) {
        results.push(`FAIL ${name}: ${e.message}`);
      }
    }
    const out = document.createElement('pre');
    out.id = 'harness-result';
    out.textContent = `${results.join('\n')}\nDONE\n`;
    const frames = document.createElement('pre');
    frames.id = 'harness-frames';
    frames.textContent = `\n${[...FakeSocket.frames].join('\n')}\nEND\n`;
    document.body.append(out, frames);
  }

  run();
})();
