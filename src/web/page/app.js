// Quillon's control page: shows what the server's state messages say and sends the
// operator's commands over one WebSocket. It never starts motion by itself: a jog is
// sent only on a press, and nothing held is sent again after a reconnect.
'use strict';

(() => {
  const ALIVE_MS = 100;          // heartbeat while a jog is held (the server stops it after 500 ms without one)
  const RETRY_FIRST_MS = 500;    // reconnect back-off: doubles up to RETRY_MAX_MS
  const RETRY_MAX_MS = 10000;
  const SPEED_PENDING_MS = 1500; // how long a sent speed wins over older state messages
  const MAX_NOTICES = 8;
  const MAX_NOTICE_CHARS = 2000;
  const AXES = ['pan', 'tilt'];

  const TEXT = {
    connecting: 'Connecting…',
    connected: 'Connected',
    retrying: (s) => `Disconnected: retrying in ${s} s`,
    line: {
      open: (d) => `Line open: ${d}`,
      lost: (d) => `Line lost: ${d}`,
      reconnected: (d) => `Line back: ${d}`,
    },
    others: (n) => (n === 0 ? 'No other clients' : n === 1 ? '1 other client' : `${n} other clients`),
    axisName: { pan: 'Pan', tilt: 'Tilt' },
    noPosition: '—',
    gotoRunning: (t) => `Going to ${t}°`,
    limits: (ccw, cw) => `Factory limits: CCW ${ccw} · CW ${cw}`,
    limitsUnknown: 'Factory limits not read yet',
    speed: (text) => `${text} deg/s`,
    refused: (why) => `The server refused a command: ${why}`,
    label: {
      dial: (a) => `${a} position dial`,
      ccw: (a) => `${a}: jog counter-clockwise (press and hold)`,
      cw: (a) => `${a}: jog clockwise (press and hold)`,
      speed: (a) => `${a} speed`,
      target: (a) => `${a} go-to target in degrees, 0 to 360`,
      go: (a) => `${a}: go to the target`,
      gotoStop: (a) => `${a}: stop the go-to`,
      dismiss: 'Dismiss message',
    },
  };

  // Arrow keys while held: Left/Right jog pan, Up/Down jog tilt.
  const ARROWS = {
    ArrowLeft: { axis: 'pan', dir: 'ccw' },
    ArrowRight: { axis: 'pan', dir: 'cw' },
    ArrowUp: { axis: 'tilt', dir: 'cw' },
    ArrowDown: { axis: 'tilt', dir: 'ccw' },
  };

  const $ = (id) => document.getElementById(id);
  // Writes only a change, so a live region does not read the same text out ten times
  // a second.
  const setText = (el, text) => {
    if (el.textContent !== text) {
      el.textContent = text;
    }
  };
  const ui = { axes: {} };
  let socket = null;
  let connected = false;
  let retries = 0;
  let openedAt = 0;
  let retryTimer = 0;
  let countdownTimer = 0;
  let aliveTimer = 0;
  let localNoticeId = 0;
  // The jog each axis holds from this page: { dir, source } or null. The source is
  // what must let go to end it (a pointer, a key, Enter on a button).
  const held = { pan: null, tilt: null };
  const pendingSpeed = { pan: null, tilt: null };

  // ---- sending ----

  // Nothing is queued while disconnected: a command that cannot go now is dropped.
  function send(command) {
    if (connected && socket && socket.readyState === WebSocket.OPEN) {
      socket.send(JSON.stringify(command));
    }
  }

  function stopAll() {
    clearHeld();
    send({ op: 'stopAll' });
  }

  function startJog(axis, dir, source) {
    if (!connected) {
      return;
    }
    held[axis] = { dir, source };
    send({ op: 'jog', axis, dir });
    showHeld();
    if (!aliveTimer) {
      aliveTimer = setInterval(() => send({ op: 'alive' }), ALIVE_MS);
    }
  }

  // Lets go of every hold that `source` started, or of every hold without one.
  function endJog(source) {
    for (const axis of AXES) {
      if (held[axis] && (source === undefined || held[axis].source === source)) {
        held[axis] = null;
        send({ op: 'release', axis });
      }
    }
    afterHeldChange();
  }

  function releaseAll() {
    endJog(undefined);
  }

  // Forgets every hold without sending: after a stop, or with the socket gone.
  function clearHeld() {
    held.pan = null;
    held.tilt = null;
    afterHeldChange();
  }

  function afterHeldChange() {
    if (!held.pan && !held.tilt && aliveTimer) {
      clearInterval(aliveTimer);
      aliveTimer = 0;
    }
    showHeld();
  }

  function showHeld() {
    for (const axis of AXES) {
      for (const dir of ['ccw', 'cw']) {
        const on = !!held[axis] && held[axis].dir === dir;
        ui.axes[axis][dir].classList.toggle('held', on);
      }
    }
  }

  // ---- the connection ----

  function connect() {
    clearTimeout(retryTimer);
    clearInterval(countdownTimer);
    setConnection(TEXT.connecting, 'pending');
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    let ws;
    try {
      ws = new WebSocket(scheme + location.host + '/ws');
    } catch (e) {
      scheduleRetry();
      return;
    }
    socket = ws;
    ws.onopen = () => {
      if (socket !== ws) {
        return;
      }
      connected = true;
      openedAt = Date.now();
      setConnection(TEXT.connected, 'ok');
      document.body.classList.remove('offline');
      setEnabled(true);
    };
    ws.onmessage = (event) => {
      if (socket === ws) {
        receive(event.data);
      }
    };
    ws.onclose = () => {
      if (socket === ws) {
        lost();
      }
    };
  }

  // The server stops a jog whose page is gone; here every hold is forgotten, so a
  // button still pressed when the page reconnects sends nothing until pressed again.
  function lost() {
    // A connection that the server drops at once does not reset the back-off.
    if (connected && Date.now() - openedAt > 5000) {
      retries = 0;
    }
    socket = null;
    connected = false;
    clearHeld();
    document.body.classList.add('offline');
    setEnabled(false);
    scheduleRetry();
  }

  // Back on the page (a phone's screen on again) or on the network: no back-off wait.
  function reconnectNow() {
    if (!socket) {
      connect();
    }
  }

  function scheduleRetry() {
    const base = Math.min(RETRY_MAX_MS, RETRY_FIRST_MS * 2 ** retries);
    const delay = Math.round(base * (0.75 + Math.random() * 0.25));
    retries = Math.min(retries + 1, 10);
    const due = Date.now() + delay;
    const countdown = () => {
      setConnection(TEXT.retrying(Math.max(1, Math.ceil((due - Date.now()) / 1000))), 'bad');
    };
    countdown();
    countdownTimer = setInterval(countdown, 1000);
    retryTimer = setTimeout(connect, delay);
  }

  function setConnection(text, kind) {
    const el = $('conn');
    setText(el, text);
    el.dataset.kind = kind;
  }

  function setEnabled(on) {
    for (const axis of AXES) {
      for (const el of ui.axes[axis].controls) {
        el.disabled = !on;
      }
    }
  }

  // ---- receiving ----

  function receive(data) {
    let message;
    try {
      message = JSON.parse(data);
    } catch (e) {
      return;
    }
    if (!message || typeof message !== 'object') {
      return;
    }
    if (message.type === 'state') {
      showState(message);
    } else if (message.type === 'notice') {
      showNotice(message.id, message.text);
    } else if (message.type === 'refused' && typeof message.reason === 'string') {
      showNotice(`local-${++localNoticeId}`, TEXT.refused(message.reason));
    }
  }

  function showState(message) {
    if (Array.isArray(message.axes)) {
      for (const axisState of message.axes) {
        if (axisState && AXES.includes(axisState.axis)) {
          showAxis(ui.axes[axisState.axis], axisState);
        }
      }
    }
    const line = message.line;
    if (line && Object.hasOwn(TEXT.line, line.state) && typeof line.device === 'string') {
      const el = $('line');
      setText(el, TEXT.line[line.state](line.device));
      el.title = el.textContent;  // the whole path, where a narrow screen cuts it short
      el.dataset.kind = line.state === 'lost' ? 'bad' : 'ok';
      el.hidden = false;
    }
    if (Number.isInteger(message.others) && message.others >= 0) {
      const el = $('others');
      setText(el, TEXT.others(message.others));
      el.hidden = false;
    }
  }

  function isNumber(v) {
    return typeof v === 'number' && Number.isFinite(v);
  }

  function showAxis(a, s) {
    const position = isNumber(s.position) ? s.position : null;
    setText(a.position, position === null ? TEXT.noPosition : `${position.toFixed(1)}°`);
    a.needle.style.visibility = position === null ? 'hidden' : 'visible';
    if (position !== null) {
      a.needle.setAttribute('transform', `rotate(${position})`);
      a.travel.style.strokeDasharray = `${Math.min(360, Math.max(0, position))} 400`;
    }
    a.travel.style.visibility = position === null ? 'hidden' : 'visible';
    showLimits(a, s.limits);
    showGoto(a, s.goto);
    a.ccw.classList.toggle('moving', s.jog === 1);
    a.cw.classList.toggle('moving', s.jog === 2);
    showSpeed(a, s.speed);
  }

  function showLimits(a, limits) {
    const known = !!limits && limits.known === true && isNumber(limits.ccw) && isNumber(limits.cw);
    setText(a.limits, known ? TEXT.limits(limits.ccw, limits.cw) : TEXT.limitsUnknown);
    setText(a.ccwLimit, known ? `CCW ${limits.ccw}` : '');
    setText(a.cwLimit, known ? `CW ${limits.cw}` : '');
    a.dial.classList.toggle('limits-known', known);
  }

  function showGoto(a, g) {
    const running = !!g && g.running === true && isNumber(g.target);
    a.gotoStatus.hidden = !running;
    a.target.toggleAttribute('hidden', !running);  // an SVG element has no hidden property
    if (running) {
      setText(a.gotoStatus, TEXT.gotoRunning(g.target));
      a.target.setAttribute('transform', `rotate(${g.target})`);
    }
  }

  function showSpeed(a, speed) {
    if (!speed || !Number.isInteger(speed.step) || typeof speed.text !== 'string') {
      return;
    }
    const pending = pendingSpeed[a.name];
    if (pending && (pending.step === speed.step || Date.now() > pending.until)) {
      pendingSpeed[a.name] = null;
    }
    if (a.dragging || pendingSpeed[a.name]) {
      return;
    }
    a.speed.value = String(speed.step);
    showSpeedText(a, TEXT.speed(speed.text));
  }

  // Beside the bar, and what a screen reader says for the bar's value.
  function showSpeedText(a, text) {
    setText(a.speedText, text);
    if (a.speed.getAttribute('aria-valuetext') !== text) {
      a.speed.setAttribute('aria-valuetext', text);
    }
  }

  // ---- notices ----

  function showNotice(id, text) {
    if (typeof text !== 'string' || (typeof id !== 'number' && typeof id !== 'string')) {
      return;
    }
    const list = $('notices');
    const key = String(id);
    let item = Array.from(list.children).find((li) => li.dataset.id === key);
    if (!item) {
      item = document.createElement('li');
      item.dataset.id = key;
      const body = document.createElement('span');
      const dismiss = document.createElement('button');
      dismiss.type = 'button';
      dismiss.className = 'dismiss';
      dismiss.textContent = '×';
      dismiss.setAttribute('aria-label', TEXT.label.dismiss);
      dismiss.addEventListener('click', () => item.remove());
      item.append(body, dismiss);
      list.append(item);
    }
    item.firstChild.textContent = text.slice(0, MAX_NOTICE_CHARS);
    while (list.children.length > MAX_NOTICES) {
      list.firstElementChild.remove();
    }
  }

  // ---- building the axes ----

  // The numbers go in a group drawn over the needle, so a needle on them never hides them.
  function buildTicks(group, labels) {
    const ns = 'http://www.w3.org/2000/svg';
    for (let deg = 0; deg < 360; deg += 10) {
      const major = deg % 90 === 0;
      const tick = document.createElementNS(ns, 'line');
      tick.setAttribute('y1', '-88');
      tick.setAttribute('y2', major ? '-74' : deg % 30 === 0 ? '-79' : '-83');
      tick.setAttribute('transform', `rotate(${deg})`);
      if (major) {
        tick.classList.add('major');
      }
      group.append(tick);
      if (major && deg !== 0) {
        const label = document.createElementNS(ns, 'text');
        const r = (deg * Math.PI) / 180;
        label.setAttribute('x', (60 * Math.sin(r)).toFixed(1));
        label.setAttribute('y', (-60 * Math.cos(r) + 5).toFixed(1));
        label.setAttribute('text-anchor', 'middle');
        label.textContent = String(deg);
        labels.append(label);
      }
    }
  }

  function buildAxis(axis) {
    const section = $('axis-template').content.firstElementChild.cloneNode(true);
    const q = (sel) => section.querySelector(sel);
    const name = TEXT.axisName[axis];
    const a = {
      name: axis,
      dial: q('.dial'), travel: q('.travel'), needle: q('.needle'), target: q('.target'),
      ccwLimit: q('.limit-text.ccw'), cwLimit: q('.limit-text.cw'),
      position: q('.position'), gotoStatus: q('.goto-status'), limits: q('.limits'),
      ccw: q('.jog-ccw'), cw: q('.jog-cw'), speed: q('input[type=range]'),
      speedText: q('.speed-text'), form: q('.goto'), targetInput: q('input[type=number]'),
      go: q('.go'), gotoStop: q('.goto-stop'), hint: q('.goto-hint'), dragging: false,
    };
    a.controls = [a.ccw, a.cw, a.speed, a.targetInput, a.go, a.gotoStop];
    q('.axis-name').textContent = name;
    section.setAttribute('aria-label', name);
    a.dial.setAttribute('aria-label', TEXT.label.dial(name));
    a.ccw.setAttribute('aria-label', TEXT.label.ccw(name));
    a.cw.setAttribute('aria-label', TEXT.label.cw(name));
    a.speed.setAttribute('aria-label', TEXT.label.speed(name));
    a.targetInput.setAttribute('aria-label', TEXT.label.target(name));
    a.go.setAttribute('aria-label', TEXT.label.go(name));
    a.gotoStop.setAttribute('aria-label', TEXT.label.gotoStop(name));
    a.hint.id = `${axis}-goto-hint`;
    a.targetInput.setAttribute('aria-describedby', a.hint.id);
    buildTicks(q('.ticks'), q('.tick-labels'));
    wireJogButton(axis, a.ccw);
    wireJogButton(axis, a.cw);
    wireSpeed(axis, a);
    wireGoto(axis, a);
    $('axes').append(section);
    return a;
  }

  // ---- controls ----

  // Press and hold: the jog lasts while the pointer is down on the button. Sliding
  // off, lifting, the browser taking the pointer over (a scroll, a long press) end it.
  function wireJogButton(axis, button) {
    const dir = button.dataset.dir;
    const sourceOf = (e) => `pointer-${e.pointerId}`;
    button.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || button.disabled) {
        return;
      }
      e.preventDefault();
      startJog(axis, dir, sourceOf(e));
      try {
        button.setPointerCapture(e.pointerId);
      } catch (err) {
        // A pointer the browser no longer tracks: its release still arrives as a leave.
      }
    });
    button.addEventListener('pointermove', (e) => {
      const r = button.getBoundingClientRect();
      const inside = e.clientX >= r.left && e.clientX <= r.right &&
                     e.clientY >= r.top && e.clientY <= r.bottom;
      if (!inside) {
        endJog(sourceOf(e));
      }
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave', 'lostpointercapture']) {
      button.addEventListener(type, (e) => endJog(sourceOf(e)));
    }
    button.addEventListener('contextmenu', (e) => e.preventDefault());
    // Enter held on a focused button jogs too; its click is not used.
    button.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        if (!e.repeat) {
          startJog(axis, dir, `enter-${axis}-${dir}`);
        }
      }
    });
    button.addEventListener('keyup', (e) => {
      if (e.key === 'Enter') {
        endJog(`enter-${axis}-${dir}`);
      }
    });
    button.addEventListener('blur', () => endJog(`enter-${axis}-${dir}`));
  }

  function wireSpeed(axis, a) {
    a.speed.addEventListener('pointerdown', () => { a.dragging = true; });
    for (const type of ['pointerup', 'pointercancel', 'blur']) {
      a.speed.addEventListener(type, () => { a.dragging = false; });
    }
    a.speed.addEventListener('input', () => {
      showSpeedText(a, TEXT.speed((Number(a.speed.value) * 0.5).toFixed(1)));
    });
    a.speed.addEventListener('change', () => {
      const step = Number(a.speed.value);
      a.dragging = false;
      pendingSpeed[axis] = { step, until: Date.now() + SPEED_PENDING_MS };
      send({ op: 'speed', axis, step });
    });
  }

  function wireGoto(axis, a) {
    a.form.addEventListener('submit', (e) => {
      e.preventDefault();
      const text = a.targetInput.value.trim();
      const target = Number(text);
      const ok = /^\d{1,3}$/.test(text) && target <= 360;
      a.targetInput.setAttribute('aria-invalid', ok ? 'false' : 'true');
      a.hint.hidden = ok;
      if (ok) {
        send({ op: 'goto', axis, target });
      }
    });
    a.gotoStop.addEventListener('click', () => send({ op: 'gotoStop', axis }));
  }

  // Space in a field where it can be typed types; everywhere else it stops, as does
  // Escape always. Arrows jog only outside fields, where they would edit or scroll.
  function isField(el) {
    if (!el) {
      return false;
    }
    if (el.isContentEditable || el.tagName === 'TEXTAREA') {
      return true;
    }
    return el.tagName === 'INPUT' && el.type !== 'button' && el.type !== 'checkbox' &&
           el.type !== 'radio' && el.type !== 'submit';
  }

  function isTypingField(el) {
    return isField(el) && el.type !== 'range';
  }

  function onKeyDown(e) {
    if (e.key === 'Escape') {
      e.preventDefault();
      stopAll();
      return;
    }
    if (e.key === ' ' && !isTypingField(e.target)) {
      e.preventDefault();
      stopAll();
      return;
    }
    const arrow = ARROWS[e.key];
    if (arrow && !isField(e.target) && !e.altKey && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      if (!e.repeat) {
        startJog(arrow.axis, arrow.dir, `key-${e.key}`);
      }
    }
  }

  function onKeyUp(e) {
    if (e.key === ' ' && !isTypingField(e.target)) {
      e.preventDefault();  // keeps Space from clicking a focused button on release
    }
    if (ARROWS[e.key]) {
      endJog(`key-${e.key}`);
    }
  }

  function init() {
    for (const axis of AXES) {
      ui.axes[axis] = buildAxis(axis);
    }
    setEnabled(false);
    // Stops on the press, not the release; click covers Enter on the focused button.
    $('stop-all').addEventListener('pointerdown', stopAll);
    $('stop-all').addEventListener('click', stopAll);
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('keyup', onKeyUp, true);
    window.addEventListener('blur', releaseAll);
    window.addEventListener('pagehide', releaseAll);
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') {
        releaseAll();
      } else {
        reconnectNow();
      }
    });
    window.addEventListener('online', reconnectNow);
    connect();
  }

  init();
})();
