// The page: a terminal that runs kelvarn or pindrel in a worker. As a console does, the page
// echoes what is typed and lets the line be edited (the arrows, Home, End, Delete, Backspace,
// Ctrl+U, and the lines before with the up arrow); Enter hands the line with its line end to the
// program's standard input, Ctrl+D on an empty line ends the input and Ctrl+C interrupts the
// program, which ends with status 130, as a shell reports a program that SIGINT ended. Standard
// output and error appear as the program writes them (standard error in red); the end of a run,
// a trap and a program that could not be started are written into the terminal, and Enter (or
// Run) starts the program again. Everything the terminal shows goes to a live log as well, for
// assistive technology.
//
// What a run did is kept in window.tenreals for the browser tests: the bytes of each output,
// the events in order (output, and each line handed over with the offset of standard output at
// that moment), the number of times the program began to wait for input, and the status.
import { Terminal } from './xterm.mjs';

const INPUT_CAPACITY = 64 * 1024;
const INTERRUPT_STATUS = 130;
// A program that does not stop at its next system call after an interrupt is ended this late.
const INTERRUPT_GRACE_MS = 1000;

const MIN_COLUMNS = 20;
const MAX_COLUMNS = 100;
const MIN_ROWS = 8;
const MAX_ROWS = 30;
const LOG_ENTRIES = 1000;

const COLOURS = {
  background: '#000000',
  foreground: '#e8e8e8',
  cursor: '#e8e8e8',
  red: '#ff6b6b', // standard error: 7.6:1 on black
  cyan: '#5fd7ff', // the page's own lines
};

const pageFiles = JSON.parse(document.getElementById('page-files').textContent);
const statusLine = document.getElementById('status');
const runButton = document.getElementById('run');
const stopButton = document.getElementById('stop');
const programSelect = document.getElementById('program');
const localeSelect = document.getElementById('locale');
const container = document.getElementById('terminal');
const log = document.getElementById('log');
const encoder = new TextEncoder();

function fontSizeFor(width) {
  return width < 520 ? 13 : 15;
}

const terminal = new Terminal({
  cols: 80,
  rows: 24,
  convertEol: false,
  cursorBlink: true,
  fontFamily: 'monospace',
  fontSize: fontSizeFor(container.clientWidth),
  scrollback: 2000,
  theme: COLOURS,
  minimumContrastRatio: 4.5,
});
// Tab and Shift+Tab move the focus on, as everywhere on the page; the terminal keeps no key
// that leaves it.
terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');
terminal.open(container);
terminal.textarea?.setAttribute('aria-label', 'Terminal input: type a line and press Enter');

const state = {
  running: false,
  ended: false,
  program: '',
  status: null,
  trap: null,
  failure: null,
  notices: [],
  waits: 0,
  stdout: [],
  stderr: [],
  events: [],
  stdoutLength: 0,
  handedOver: [],
};
window.tenreals = state;

// --- The live log: the program's lines and the lines typed, as plain text.

const decoders = new Map();
let logPartial = '';
function logText(text) {
  const lines = (logPartial + text).split(/\r?\n/);
  logPartial = lines.pop();
  for (const line of lines) addLogEntry(line.replace(/\r/g, ''));
}
function addLogEntry(text) {
  const entry = document.createElement('div');
  entry.textContent = text;
  log.append(entry);
  while (log.childElementCount > LOG_ENTRIES) log.firstElementChild.remove();
}
// A line without its end (a prompt) is told when the program waits.
function flushLog() {
  if (logPartial !== '') addLogEntry(logPartial);
  logPartial = '';
}
function logOutput(fd, bytes) {
  if (!decoders.has(fd)) decoders.set(fd, new TextDecoder());
  logText(decoders.get(fd).decode(bytes, { stream: true }));
}

// --- The column the terminal's cursor stands at after what the page wrote, so that a line
// being edited knows where it began. A column equal to the width is the last one with the wrap
// still to come, as the terminal keeps it.

let outputColumn = 0;
function trackOutput(bytes) {
  const cols = terminal.cols;
  for (const b of bytes) {
    if (b === 0x0d) outputColumn = 0;
    else if (b === 0x08) outputColumn = Math.max(0, Math.min(outputColumn, cols - 1) - 1);
    else if (b === 0x09) outputColumn = Math.min(cols - 1, (Math.floor(outputColumn / 8) + 1) * 8);
    else if (b < 0x20 || b === 0x7f || (b >= 0x80 && b < 0xc0)) continue;
    else {
      if (outputColumn >= cols) outputColumn = 0;
      ++outputColumn;
    }
  }
}

// --- The line editor.

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
const WIDE = [
  [0x1100, 0x115f], [0x2e80, 0x303e], [0x3041, 0x33ff], [0x3400, 0x4dbf], [0x4e00, 0x9fff],
  [0xa000, 0xa4cf], [0xac00, 0xd7a3], [0xf900, 0xfaff], [0xfe30, 0xfe4f], [0xff00, 0xff60],
  [0xffe0, 0xffe6], [0x1f300, 0x1f64f], [0x1f900, 0x1f9ff], [0x20000, 0x2fffd],
  [0x30000, 0x3fffd],
];
// The columns a character takes in the terminal, as it counts them: two for a wide one, none
// for a combining mark or a joiner.
function codeWidth(code) {
  if (code === 0x200d || (code >= 0xfe00 && code <= 0xfe0f) || (code >= 0xe0100 && code <= 0xe01ef)) return 0;
  if (/\p{Mn}|\p{Me}/u.test(String.fromCodePoint(code))) return 0;
  for (const [low, high] of WIDE) if (code >= low && code <= high) return 2;
  return 1;
}
function graphemeWidth(grapheme) {
  let width = 0;
  for (const c of grapheme) width += codeWidth(c.codePointAt(0));
  return width;
}
function graphemes(text) {
  return Array.from(segmenter.segment(text), (s) => s.segment);
}

// The line: its characters (graphemes), the cursor's index in them, the column the line began
// at, where the terminal's cursor stands now (row below the line's first row, column), the lines
// handed over before and the place in them that the up arrow reached.
const editor = {
  chars: [],
  cursor: 0,
  startColumn: 0,
  at: { row: 0, col: 0 },
  history: [],
  recall: 0,
  draft: null,
};

// Where each character stands (and after the last, where the next would begin), with the text
// that shows it: a tab shows as the blanks to the next tab stop.
function layout(chars) {
  const cols = terminal.cols;
  let row = 0;
  let col = editor.startColumn;
  const places = [];
  for (const c of chars) {
    if (col >= cols) {
      ++row;
      col = 0;
    }
    let width;
    let shown = c;
    if (c === '\t') {
      width = Math.min(8 - (col % 8), cols - col);
      shown = ' '.repeat(width);
    } else {
      width = graphemeWidth(c);
      if (col + width > cols) {
        ++row;
        col = 0;
      }
    }
    places.push({ row, col, shown });
    col += width;
  }
  places.push({ row, col, shown: '' });
  return places;
}

// Moves the terminal's cursor to a place of the line.
function moveTo(place) {
  let target = place;
  let out = '';
  if (target.col >= terminal.cols) {
    if (editor.at.row === target.row && editor.at.col === target.col) return '';
    // The end of a full row: the next row, where the next character goes.
    target = { row: target.row + 1, col: 0 };
  }
  const up = editor.at.row - target.row;
  if (up > 0) out += `\x1b[${up}A`;
  if (up < 0) out += `\x1b[${-up}B`;
  out += `\x1b[${target.col + 1}G`;
  editor.at = { row: target.row, col: target.col };
  return out;
}

// Shows the line from character `from` on after a change, and puts the cursor where it belongs.
function redraw(from) {
  const places = layout(editor.chars);
  const prefixEnd = layout(editor.chars.slice(0, from))[from];
  let out = '';
  const appendOnly = editor.at.row === prefixEnd.row && editor.at.col === prefixEnd.col;
  if (!appendOnly || from < editor.chars.length) {
    if (!appendOnly) out += moveTo(prefixEnd);
    out += '\x1b[J';
  }
  for (let i = from; i < editor.chars.length; ++i) out += places[i].shown;
  if (editor.chars.length > from) {
    const end = places[editor.chars.length];
    editor.at = { row: end.row, col: end.col };
  }
  if (editor.cursor < editor.chars.length) out += moveTo(places[editor.cursor]);
  terminal.write(out);
}

// The first character that differs between two lines.
function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  return i;
}

function replaceLine(chars, cursor) {
  if (editor.chars.length === 0 && chars.length > 0) beginLine();
  const old = editor.chars;
  editor.chars = chars;
  editor.cursor = cursor;
  redraw(firstDifference(old, chars));
}

// A line begins where the terminal's cursor stands after what was written before.
function beginLine() {
  editor.startColumn = outputColumn;
  editor.at = { row: 0, col: outputColumn };
}

function insert(text) {
  const before = editor.chars.slice(0, editor.cursor).join('');
  const after = editor.chars.slice(editor.cursor).join('');
  const chars = graphemes(before + text + after);
  const cursor = chars.length - graphemes(after).length;
  replaceLine(chars, cursor);
}

function moveCursor(index) {
  editor.cursor = Math.max(0, Math.min(editor.chars.length, index));
  if (editor.chars.length === 0) return;
  terminal.write(moveTo(layout(editor.chars)[editor.cursor]));
}

function deleteAt(index) {
  if (index < 0 || index >= editor.chars.length) return;
  const chars = editor.chars.slice();
  chars.splice(index, 1);
  replaceLine(chars, index);
}

function recallLine(step) {
  const target = editor.recall + step;
  if (target < 0 || target > editor.history.length) return;
  if (editor.recall === editor.history.length) editor.draft = editor.chars.join('');
  editor.recall = target;
  const text = target === editor.history.length ? editor.draft : editor.history[target];
  const chars = graphemes(text);
  replaceLine(chars, chars.length);
}

function clearLine() {
  if (editor.chars.length > 0) replaceLine([], 0);
}

// The end of the line on the screen, before the line end or the output that follows it.
function cursorToEnd() {
  if (editor.chars.length > 0 && editor.cursor < editor.chars.length) moveCursor(editor.chars.length);
}

function handLineOver() {
  cursorToEnd();
  const text = editor.chars.join('');
  terminal.write('\r\n');
  outputColumn = 0;
  addLogEntry(logPartial + text);
  logPartial = '';
  if (text !== '' && editor.history[editor.history.length - 1] !== text) editor.history.push(text);
  editor.chars = [];
  editor.cursor = 0;
  editor.recall = editor.history.length;
  editor.draft = null;
  const bytes = encoder.encode(`${text}\n`);
  state.events.push({ type: 'input', text, offset: state.stdoutLength });
  state.handedOver.push(...bytes);
  append(bytes);
}

// Output that arrives while a line is being edited comes after the line, and the line is shown
// again below it, as it stands.
function beforeOutput() {
  if (editor.chars.length === 0) return false;
  cursorToEnd();
  return true;
}
function afterOutput() {
  beginLine();
  const cursor = editor.cursor;
  editor.cursor = cursor;
  redraw(0);
}

// What one escape sequence from the keyboard does; any other sequence does nothing.
function escapeAction(sequence) {
  const csi = /^\x1b\[([0-9;]*)([A-Za-z~])$/.exec(sequence);
  const ss3 = /^\x1bO([A-Za-z])$/.exec(sequence);
  const final = csi ? csi[2] : ss3 ? ss3[1] : null;
  const first = csi ? csi[1].split(';')[0] : '';
  if (final === '~') {
    return { 1: 'home', 7: 'home', 4: 'end', 8: 'end', 3: 'delete' }[first] ?? null;
  }
  return { D: 'left', C: 'right', A: 'up', B: 'down', H: 'home', F: 'end' }[final] ?? null;
}

// The length of the escape sequence at `i` of `data`: CSI with its parameters and final byte,
// SS3 with one byte, or ESC with the one character after it.
function escapeLength(data, i) {
  if (data[i + 1] === '[') {
    let j = i + 2;
    while (j < data.length && /[0-?]/.test(data[j])) ++j;
    while (j < data.length && /[ -/]/.test(data[j])) ++j;
    return Math.min(data.length, j + 1) - i;
  }
  if (data[i + 1] === 'O') return Math.min(3, data.length - i);
  return Math.min(2, data.length - i);
}

function edit(action) {
  switch (action) {
    case 'left': moveCursor(editor.cursor - 1); break;
    case 'right': moveCursor(editor.cursor + 1); break;
    case 'home': moveCursor(0); break;
    case 'end': moveCursor(editor.chars.length); break;
    case 'delete': deleteAt(editor.cursor); break;
    case 'up': recallLine(-1); break;
    case 'down': recallLine(1); break;
    default: break;
  }
}

function onKeys(data) {
  if (!state.running) {
    if (state.ended && data.includes('\r')) startRun();
    return;
  }
  let i = 0;
  while (i < data.length && state.running) {
    const c = data[i];
    if (c === '\x1b') {
      const length = escapeLength(data, i);
      edit(escapeAction(data.slice(i, i + length)));
      i += length;
      continue;
    }
    ++i;
    if (c === '\r') handLineOver();
    else if (c === '\x7f' || c === '\b') {
      if (editor.cursor > 0) deleteAt(editor.cursor - 1);
    } else if (c === '\x04') {
      if (editor.chars.length === 0) endInput();
    } else if (c === '\x03') interrupt();
    else if (c === '\x15') clearLine();
    else if (c === '\x01') edit('home');
    else if (c === '\x05') edit('end');
    else if (c === '\t' || c >= ' ') {
      // The printable characters up to the next control character, at once.
      let j = i;
      while (j < data.length && (data[j] === '\t' || (data[j] >= ' ' && data[j] !== '\x7f'))) ++j;
      const text = (c + data.slice(i, j)).replace(/[\x80-\x9f]/g, '');
      i = j;
      if (text !== '') insert(text);
    }
  }
}
terminal.onData(onKeys);

// --- Standard input: the ring the worker reads.

let worker = null;
let input = null; // the ring of standard input (wasi.js), the page's side
let pending = []; // bytes typed ahead, beyond what the ring holds now, from pendingHead on
let pendingHead = 0;
let flushTimer = null;
let endPending = false;
let interruptTimer = null;
let generation = 0;

function append(bytes) {
  for (const b of bytes) pending.push(b);
  flush();
}

// Moves typed bytes into the ring as far as it has room; what does not fit yet follows as the
// program reads. The end of the input comes after all of them.
function flush() {
  if (!input) return;
  pendingHead += input.write(pending, pendingHead);
  if (pendingHead === pending.length) {
    pending = [];
    pendingHead = 0;
  } else if (pendingHead > INPUT_CAPACITY) {
    pending = pending.slice(pendingHead);
    pendingHead = 0;
  }
  if (pendingHead < pending.length) {
    flushTimer ??= setTimeout(() => {
      flushTimer = null;
      flush();
    }, 10);
  } else if (endPending) {
    endPending = false;
    input.end();
  }
}

function endInput() {
  if (!input) return;
  endPending = true;
  flush();
}

function interrupt() {
  if (!state.running || !input) return;
  cursorToEnd();
  terminal.write('^C');
  outputColumn += 2;
  logText('^C');
  input.interrupt();
  // A program that does not reach a system call again is ended all the same.
  const ending = worker;
  interruptTimer = setTimeout(() => {
    if (worker === ending) finish(INTERRUPT_STATUS);
  }, INTERRUPT_GRACE_MS);
}

// --- Runs.

function pageLine(text, colour) {
  let out = '';
  if (editor.chars.length > 0) {
    cursorToEnd();
    editor.chars = [];
    editor.cursor = 0;
    out = '\r\n';
  } else if (outputColumn !== 0) {
    out = '\r\n';
  }
  out += `\x1b[${colour}m${text}\x1b[0m\r\n`;
  terminal.write(out);
  outputColumn = 0;
  flushLog();
  addLogEntry(text);
}

function setControls() {
  stopButton.disabled = !state.running;
  runButton.disabled = !crossOriginIsolated;
}

function stopWorker() {
  if (interruptTimer !== null) clearTimeout(interruptTimer);
  interruptTimer = null;
  if (worker) worker.terminate();
  worker = null;
  input = null;
  if (flushTimer !== null) clearTimeout(flushTimer);
  flushTimer = null;
  pending = [];
  pendingHead = 0;
  endPending = false;
}

// The run counts as ended once the terminal has drawn all of it, its end included.
function ended(facts) {
  const mine = generation;
  terminal.write('', () => {
    if (mine === generation) Object.assign(state, { ended: true }, facts);
  });
}

function finish(status) {
  stopWorker();
  state.running = false;
  flushLog();
  pageLine(`${state.program} ended with exit status ${status}`, 36);
  pageLine('Enter or Run starts it again.', 36);
  statusLine.textContent = `${state.program} ended with exit status ${status}.`;
  setControls();
  ended({ status });
}

function fail(message) {
  stopWorker();
  state.running = false;
  flushLog();
  pageLine(`${state.program} could not be started: ${message}`, 31);
  statusLine.textContent = `${state.program} could not be started: ${message}`;
  setControls();
  ended({ failure: message });
}

function writeOutput(fd, data) {
  const bytes = Array.from(data);
  const interrupted = beforeOutput();
  if (fd === 1) {
    state.stdout.push(...bytes);
    state.stdoutLength += bytes.length;
    terminal.write(data);
  } else {
    state.stderr.push(...bytes);
    terminal.write('\x1b[31m');
    terminal.write(data);
    terminal.write('\x1b[0m');
  }
  trackOutput(data);
  logOutput(fd, data);
  state.events.push({ type: 'output', fd, bytes });
  if (interrupted) afterOutput();
}

function launch(program, lang, { INPUT_HEADER_BYTES, InputRing }) {
  Object.assign(state, {
    running: true, ended: false, program, lang, status: null, trap: null, failure: null,
    notices: [], waits: 0, stdout: [], stderr: [], events: [], stdoutLength: 0, handedOver: [],
  });
  editor.chars = [];
  editor.cursor = 0;
  outputColumn = 0;
  decoders.clear();
  logPartial = '';
  log.replaceChildren();
  const shared = new SharedArrayBuffer(INPUT_HEADER_BYTES + INPUT_CAPACITY);
  input = new InputRing(shared);
  const files = Object.fromEntries(
    Object.entries(pageFiles.files).filter(([name]) => name.startsWith(`${program}.`)),
  );
  const me = new Worker(pageFiles.worker, { type: 'module' });
  worker = me;
  me.onmessage = ({ data }) => {
    if (worker !== me) return;
    if (data.type === 'output') {
      writeOutput(data.fd, data.bytes);
    } else if (data.type === 'waiting') {
      ++state.waits;
      flushLog();
    } else if (data.type === 'notice') {
      state.notices.push(data.message);
      pageLine(data.message, 31);
    } else if (data.type === 'failure') {
      fail(data.message);
    } else if (data.type === 'trap') {
      state.trap = data.message;
      pageLine(`${program} stopped by a trap: ${data.message}`, 31);
    } else if (data.type === 'interrupted') {
      finish(INTERRUPT_STATUS);
    } else if (data.type === 'exit') {
      finish(data.status);
    }
  };
  me.onerror = (event) => {
    if (worker !== me) return;
    event.preventDefault();
    const reason = event.message ? `: ${event.message}` : '';
    fail(`its worker could not be loaded (${pageFiles.worker} or the script it imports)${reason}`);
  };
  me.onmessageerror = () => {
    if (worker === me) fail('a message of its worker could not be read');
  };
  me.postMessage({ program, lang, input: shared, files });
  statusLine.textContent = `${program} is running.`;
  setControls();
  terminal.focus();
}

// Starts the chosen program afresh: a run still going is ended, and what the terminal still had
// to draw of it is drawn before the terminal is cleared, so that nothing of it shows in the new
// run.
function run(program, lang) {
  stopWorker();
  Object.assign(state, { running: false, ended: false, status: null, failure: null, waits: 0 });
  const mine = ++generation;
  terminal.write('', async () => {
    if (mine !== generation) return;
    // The ring of standard input comes with the worker's WASI calls: loaded at the first run,
    // so that a page without it still has a terminal to say so.
    let ring = null;
    let problem = null;
    try {
      ring = await import('./wasi.js');
    } catch (error) {
      problem = `wasi.js could not be loaded (${error.message})`;
    }
    if (mine !== generation) return;
    terminal.reset();
    if (ring) {
      launch(program, lang, ring);
    } else {
      Object.assign(state, { program, lang });
      outputColumn = 0;
      fail(problem);
    }
  });
}
function startRun() {
  if (!crossOriginIsolated) return;
  run(programSelect.value, localeSelect.value);
}

// --- The terminal fitted to its container: columns from the width, rows from the height of
// the window, refitted when either changes.

function cellSize(fontSize) {
  const probe = document.createElement('span');
  probe.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font-family:monospace;font-size:${fontSize}px;line-height:normal`;
  probe.textContent = 'W'.repeat(40);
  document.body.append(probe);
  const box = probe.getBoundingClientRect();
  probe.remove();
  return { width: box.width / 40, height: box.height };
}

function fit() {
  const style = getComputedStyle(container);
  const width = container.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const fontSize = fontSizeFor(container.clientWidth);
  if (terminal.options.fontSize !== fontSize) terminal.options.fontSize = fontSize;
  const cell = cellSize(fontSize);
  const cols = Math.max(MIN_COLUMNS, Math.min(MAX_COLUMNS, Math.floor((width - 2) / cell.width)));
  const top = container.getBoundingClientRect().top + window.scrollY;
  const height = window.innerHeight - Math.min(top, window.innerHeight * 0.45) - 60;
  const rows = Math.max(MIN_ROWS, Math.min(MAX_ROWS, Math.floor(height / (cell.height * 1.05))));
  if (cols === terminal.cols && rows === terminal.rows) return;
  const editing = editor.chars.length > 0;
  if (editing) cursorToEnd();
  terminal.resize(cols, rows);
  if (editing) {
    // The line is shown again where it now stands after the terminal reflowed it.
    terminal.write('\r\n');
    outputColumn = 0;
    afterOutput();
  }
}
let fitQueued = false;
function queueFit() {
  if (fitQueued) return;
  fitQueued = true;
  requestAnimationFrame(() => {
    fitQueued = false;
    fit();
  });
}
new ResizeObserver(queueFit).observe(container);
window.addEventListener('resize', queueFit);
fit();

// The terminal's text: its lines, a line that the terminal wrapped joined to the one before, the
// blank lines at the end left out.
state.screenText = () => {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let i = 0; i < buffer.length; ++i) {
    const row = buffer.getLine(i);
    const text = row.translateToString(true);
    if (row.isWrapped && lines.length > 0) {
      lines[lines.length - 1] += text;
    } else {
      lines.push(text);
    }
  }
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
};
state.size = () => ({ cols: terminal.cols, rows: terminal.rows });
state.run = run;

document.getElementById('controls').addEventListener('submit', (event) => {
  event.preventDefault();
  startRun();
});
stopButton.addEventListener('click', () => {
  interrupt();
  terminal.focus();
});
// Another program or language starts afresh while a run is going.
for (const select of [programSelect, localeSelect]) {
  select.addEventListener('change', () => {
    if (state.running) startRun();
  });
}

setControls();
if (!crossOriginIsolated) {
  const text =
    'This page cannot run the programs: the server did not send the two headers that it ' +
    'needs (Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: ' +
    'require-corp), without which the browser gives no SharedArrayBuffer for standard input. ' +
    'Serve the folder with web/serve.py, or with a server that sends those headers.';
  pageLine(text, 31);
  statusLine.textContent = text;
} else {
  pageLine('Choose a program and press Run.', 36);
  statusLine.textContent = 'Choose a program and press Run.';
}
