// The recorder's page: the login, then the grid of cameras. Everything comes from this server:
// the views and their states from /api/views, the pictures from /api/live (one WebSocket per
// tile).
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

function describe(view) {
  const parts = [];
  if (view.width && view.height) parts.push(`${view.width}×${view.height}`);
  if (view.fps) parts.push(`${view.fps.toFixed(view.fps < 10 ? 1 : 0)} fps`);
  return parts.join(' · ');
}

class Tile {
  constructor(view) {
    this.key = view.key;
    this.element = document.createElement('div');
    this.element.className = 'tile';
    this.element.dataset.key = view.key;
    this.picture = document.createElement('img');
    this.picture.alt = '';
    const strip = document.createElement('div');
    strip.className = 'strip';
    this.name = document.createElement('span');
    this.name.className = 'name';
    this.state = document.createElement('span');
    this.state.className = 'state';
    this.info = document.createElement('span');
    this.info.className = 'info';
    strip.append(this.name, this.state, this.info);
    const snapshot = document.createElement('button');
    snapshot.className = 'snapshot';
    snapshot.type = 'button';
    snapshot.textContent = 'Snapshot';
    snapshot.addEventListener('click', (event) => {
      event.stopPropagation();
      window.open(`/api/snapshot/${encodeURIComponent(this.key)}.jpg`, '_blank', 'noopener');
    });
    this.element.append(this.picture, strip, snapshot);
    this.element.addEventListener('click', () => this.element.classList.toggle('full'));
    this.update(view);
  }
  update(view) {
    this.name.textContent = view.description;
    this.state.textContent = view.state;
    this.state.classList.toggle('bad', BAD_STATES.has(view.state));
    this.info.textContent = describe(view);
  }
  close() {}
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
