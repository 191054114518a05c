// The recorder's page: the login, then the grid of cameras. Everything comes from this server:
// the views and their states from /api/views, the pictures from /api/live (one WebSocket per
// tile, fragmented MP4 into a Media Source, or JPEG pictures for cameras a browser cannot play
// so), a tile's snapshot from /api/snapshot.
const $ = (id) => document.getElementById(id);

const BAD_STATES = new Set(['reconnecting', 'refused', 'disk full', 'not recorded']);
let refreshTimer = 0;
const tiles = new Map();

function show(page) {
  $('login').hidden = page !== 'login';
  $('cameras').hidden = page !== 'cameras';
}

async function api(path, options = {}) {
  const response = await fetch(path, { credentials: 'same-origin', ...options });
  if (response.status === 401) {
    stopGrid();
    show('login');
    throw new Error('logged out');
  }
  return response;
}

function stopGrid() {
  clearInterval(refreshTimer);
  refreshTimer = 0;
  for (const tile of tiles.values()) tile.close();
  tiles.clear();
  $('grid').replaceChildren();
}

// The wall-clock arrival time (ms since 1970) and media time of a fragment, from its prft box.
function readPrft(bytes) {
  const view = new DataView(bytes);
  if (bytes.byteLength < 32 || view.getUint32(4) !== 0x70726674) return null;  // 'prft'
  const version = view.getUint8(8);
  const seconds = view.getUint32(16);
  const fraction = view.getUint32(20);
  const mediaTime = version === 1 ? Number(view.getBigUint64(24)) : view.getUint32(24);
  return { arrivalMs: (seconds - 2208988800) * 1000 + (fraction * 1000) / 4294967296, mediaTime };
}

// One tile's live picture: the view's fragments over a WebSocket into a Media Source; it keeps
// to the live edge, says how far behind the camera it shows, and comes back by itself. A camera
// the browser cannot play comes as JPEG pictures instead (each after a text message saying so),
// shown in an image in the video's place.
class LivePlayer {
  constructor(tile, stream) {
    this.tile = tile;
    this.stream = stream;
    this.video = document.createElement('video');
    this.video.muted = true;
    this.video.autoplay = true;
    this.video.playsInline = true;
    this.element = this.video;
    this.jpegNext = false;
    this.pictureTimes = [];
    this.pending = [];
    this.arrivals = [];
    this.retry = 1000;
    this.closed = false;
    this.open();
  }
  open() {
    if (this.closed) return;
    const path = encodeURIComponent(this.tile.key) + (this.stream ? `/${this.stream}` : '');
    this.socket = new WebSocket(`wss://${location.host}/api/live/${path}`);
    this.socket.binaryType = 'arraybuffer';
    this.socket.onmessage = (event) => this.message(event.data);
    this.socket.onopen = () => { this.retry = 1000; };
    this.socket.onclose = () => {
      if (this.closed) return;
      this.tile.setLink('connection lost, trying again');
      setTimeout(() => this.open(), this.retry);
      this.retry = Math.min(this.retry * 2, 10000);
    };
  }
  message(data) {
    if (typeof data === 'string') {
      const message = JSON.parse(data);
      if (message.type === 'state') this.tile.setState(message.state);
      if (message.type === 'init') this.init(message);
      if (message.type === 'jpeg') this.jpegNext = true;
      return;
    }
    if (this.jpegNext) {
      this.jpegNext = false;
      this.picture(data);
      return;
    }
    const prft = readPrft(data);
    if (prft) {
      this.arrivals.push(prft);
      if (this.arrivals.length > 600) this.arrivals.splice(0, this.arrivals.length - 600);
    }
    this.pending.push(data);
    this.append();
  }
  picture(data) {
    if (!this.image) {
      this.image = document.createElement('img');
      this.image.alt = '';
      this.image.addEventListener('load', () => {
        this.tile.setSize(this.image.naturalWidth, this.image.naturalHeight);
        this.tile.setLink('');
      });
      this.element.replaceWith(this.image);
      this.element = this.image;
    }
    // The picture shown holds its blob until the next one replaces it.
    const old = this.image.src;
    this.image.src = URL.createObjectURL(new Blob([data], { type: 'image/jpeg' }));
    if (old) URL.revokeObjectURL(old);
    const now = performance.now();
    this.pictureTimes.push(now);
    while (this.pictureTimes.length > 2 && now - this.pictureTimes[0] > 3000)
      this.pictureTimes.shift();
    const span = (now - this.pictureTimes[0]) / 1000;
    if (span > 0) this.tile.setRate((this.pictureTimes.length - 1) / span);
  }
  init(message) {
    this.tile.setSize(message.width, message.height);
    if (!window.MediaSource || !MediaSource.isTypeSupported(message.mime)) {
      this.tile.setLink('this browser cannot play this camera');
      return;
    }
    if (this.buffer && this.mime === message.mime) return;  // the next init goes into the same buffer
    this.mime = message.mime;
    this.pending = [];
    this.source = new MediaSource();
    this.buffer = null;
    this.video.src = URL.createObjectURL(this.source);
    this.source.addEventListener('sourceopen', () => {
      this.buffer = this.source.addSourceBuffer(message.mime);
      this.buffer.mode = 'segments';
      this.buffer.addEventListener('updateend', () => this.updated());
      this.append();
    }, { once: true });
  }
  append() {
    if (!this.buffer || this.buffer.updating || !this.pending.length) return;
    try {
      this.buffer.appendBuffer(this.pending.shift());
    } catch (error) {
      // A full buffer: what is far behind goes first.
      this.trim(true);
    }
  }
  updated() {
    const ranges = this.buffer.buffered;
    if (ranges.length) {
      const end = ranges.end(ranges.length - 1);
      // Kept at the live edge: a buffer growing past a second is skipped, not drifted through.
      if (end - this.video.currentTime > 1.0 || this.video.currentTime < ranges.start(0))
        this.video.currentTime = Math.max(ranges.start(ranges.length - 1), end - 0.1);
      if (this.video.paused) this.video.play().catch(() => {});
      this.tile.setLink('');
    }
    this.trim(false);
    this.append();
    this.showDelay();
  }
  trim(now) {
    const ranges = this.buffer.buffered;
    if (this.buffer.updating || !ranges.length) return;
    const keepFrom = this.video.currentTime - 10;
    if ((now || ranges.start(0) < keepFrom - 20) && keepFrom > ranges.start(0))
      this.buffer.remove(ranges.start(0), keepFrom);
  }
  showDelay() {
    const shown = this.video.currentTime * 90000;
    let arrival = null;
    for (let i = this.arrivals.length - 1; i >= 0; --i)
      if (this.arrivals[i].mediaTime <= shown + 1) { arrival = this.arrivals[i].arrivalMs; break; }
    if (arrival !== null) this.tile.setDelay((Date.now() - arrival) / 1000);
  }
  close() {
    this.closed = true;
    if (this.socket) this.socket.close();
    if (this.video.src) URL.revokeObjectURL(this.video.src);
    if (this.image && this.image.src) URL.revokeObjectURL(this.image.src);
  }
}

class Tile {
  constructor(view) {
    this.key = view.key;
    this.element = document.createElement('div');
    this.element.className = 'tile';
    this.element.dataset.key = view.key;
    const strip = document.createElement('div');
    strip.className = 'strip';
    this.name = document.createElement('span');
    this.name.className = 'name';
    this.state = document.createElement('span');
    this.state.className = 'state';
    this.info = document.createElement('span');
    this.info.className = 'info';
    // Shown on a tile filling the screen: the camera's newest picture at its full size.
    this.snapshot = document.createElement('a');
    this.snapshot.className = 'snapshot';
    this.snapshot.textContent = 'Snapshot';
    this.snapshot.href = `/api/snapshot/${encodeURIComponent(view.key)}.jpg`;
    this.snapshot.target = '_blank';
    this.snapshot.rel = 'noopener';
    this.snapshot.addEventListener('click', (event) => event.stopPropagation());
    strip.append(this.name, this.state, this.info, this.snapshot);
    this.element.append(strip);
    this.element.addEventListener('click', () => {
      this.element.classList.toggle('full');
      this.choose();
    });
    this.size = '';
    this.delay = '';
    this.link = '';
    this.secondStream = view.secondStream;
    this.update(view);
    // A tile resized by the grid (a turned phone, a wider window) may want the other stream.
    new ResizeObserver(() => this.choose()).observe(this.element);
  }
  update(view) {
    this.name.textContent = view.description;
    this.secondStream = view.secondStream;
    this.setState(view.state);
    this.choose();
  }
  // Small tiles show the camera's second stream when it has one; a full or large tile the main.
  choose() {
    const small = !this.element.classList.contains('full') && this.element.clientWidth < 700;
    const stream = this.secondStream && small ? 'second' : '';
    if (this.player && this.player.stream === stream) return;
    const old = this.player;
    this.player = new LivePlayer(this, stream);
    this.delay = '';
    this.element.prepend(this.player.element);
    if (old) {
      old.close();
      old.element.remove();
    }
  }
  setState(state) {
    this.state.textContent = state;
    this.state.classList.toggle('bad', BAD_STATES.has(state));
  }
  setSize(width, height) { this.size = width && height ? `${width}×${height}` : ''; this.showInfo(); }
  setRate(perSecond) { this.delay = `${perSecond.toFixed(1)} fps`; this.showInfo(); }
  setDelay(seconds) { this.delay = `${seconds.toFixed(1)} s behind`; this.showInfo(); }
  setLink(text) { this.link = text; this.showInfo(); }
  showInfo() {
    this.info.textContent = this.link || [this.size, this.delay].filter(Boolean).join(' · ');
  }
  close() { this.player.close(); }
}

async function refresh() {
  let views;
  try {
    const response = await api('/api/views');
    if (!response.ok) throw new Error(`the recorder answered ${response.status}`);
    views = (await response.json()).views;
    $('grid-message').textContent = views.length ? '' : 'No camera is enabled.';
  } catch (error) {
    if (error.message !== 'logged out')
      $('grid-message').textContent = 'The recorder cannot be reached; trying again.';
    return;
  }
  const seen = new Set();
  for (const view of views) {
    seen.add(view.key);
    let tile = tiles.get(view.key);
    if (!tile) {
      tile = new Tile(view);
      tiles.set(view.key, tile);
    }
    tile.update(view);
    $('grid').append(tile.element);
  }
  for (const [key, tile] of tiles) {
    if (seen.has(key)) continue;
    tile.close();
    tile.element.remove();
    tiles.delete(key);
  }
}

async function startGrid() {
  show('cameras');
  try {
    const status = await (await api('/api/status')).json();
    $('recorder').textContent = `recorder ${status.recorder}`;
  } catch (error) {
    return;
  }
  await refresh();
  if (!refreshTimer) refreshTimer = setInterval(refresh, 5000);
}

$('login-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  $('login-error').textContent = '';
  $('login-button').disabled = true;
  try {
    const body = new URLSearchParams({ user: $('login-user').value,
                                       password: $('login-password').value });
    const response = await fetch('/api/login', { method: 'POST', body, credentials: 'same-origin' });
    $('login-password').value = '';
    if (response.ok) {
      await startGrid();
    } else if (response.status === 429) {
      const wait = response.headers.get('Retry-After') || 'a few';
      $('login-error').textContent = `Too many tries: wait ${wait} s and try again.`;
    } else if (response.status === 401) {
      $('login-error').textContent = 'Wrong name or password.';
    } else {
      $('login-error').textContent = `The recorder answered ${response.status}; try again.`;
    }
  } catch (error) {
    $('login-error').textContent = 'The recorder cannot be reached.';
  } finally {
    $('login-button').disabled = false;
  }
});

$('logout').addEventListener('click', async () => {
  try {
    await fetch('/api/logout', { method: 'POST', credentials: 'same-origin' });
  } finally {
    stopGrid();
    show('login');
  }
});

startGrid();
