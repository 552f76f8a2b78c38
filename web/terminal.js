// The page: a terminal that runs kelvarn or pindrel in a worker. As a console does, the page
// echoes what is typed and lets the line be edited; Enter hands the line with its line end to
// the program's standard input, and Ctrl+D on an empty line ends the input. Standard output and
// error appear as the program writes them (standard error in red), the exit status below.
//
// What a run did is kept in window.tenreals for the browser tests: the bytes of each output,
// the events in order (output, and each line handed over with the offset of standard output at
// that moment), the number of times the program began to wait for input, and the status.
import { Terminal } from './xterm.mjs';

const INPUT_CAPACITY = 64 * 1024;
const HEADER_BYTES = 16;

const terminal = new Terminal({
  cols: 80,
  rows: 30,
  convertEol: false,
  cursorBlink: true,
  fontFamily: 'monospace',
  fontSize: 15,
  scrollback: 2000,
});
terminal.open(document.getElementById('terminal'));

const statusLine = document.getElementById('status');
const encoder = new TextEncoder();

const state = {
  running: false,
  program: '',
  status: null,
  trap: null,
  waits: 0,
  stdout: [],
  stderr: [],
  events: [],
  stdoutLength: 0,
};
window.tenreals = state;

let worker = null;
let header = null;
let ring = null;
let line = '';
let pending = [];  // bytes typed ahead, beyond what the ring holds now

function append(bytes) {
  pending.push(...bytes);
  flush();
}

// Moves typed bytes into the ring as far as it has room, and wakes the program.
function flush() {
  if (!header) return;
  const written = Atomics.load(header, 0);
  const read = Atomics.load(header, 1);
  let room = ring.length - ((written - read) | 0);
  let at = written;
  while (pending.length > 0 && room > 0) {
    ring[at % ring.length] = pending.shift();
    at = (at + 1) | 0;
    --room;
  }
  Atomics.store(header, 0, at);
  Atomics.notify(header, 0);
  if (pending.length > 0) setTimeout(flush, 10);
}

function endInput() {
  if (!header) return;
  flush();
  Atomics.store(header, 2, 1);
  Atomics.notify(header, 0);
}

function handLineOver() {
  terminal.write('\r\n');
  const bytes = encoder.encode(`${line}\n`);
  state.events.push({ type: 'input', text: line, offset: state.stdoutLength });
  line = '';
  append(bytes);
}

terminal.onData((data) => {
  if (!state.running) return;
  for (const character of data) {
    if (character === '\r') {
      handLineOver();
    } else if (character === '\x7f' || character === '\b') {
      if (line.length > 0) {
        line = line.slice(0, -1);
        terminal.write('\b \b');
      }
    } else if (character === '\x04') {
      if (line.length === 0) endInput();
    } else if (character === '\x15') {
      // Ctrl+U: the line is taken back.
      terminal.write('\b \b'.repeat(line.length));
      line = '';
    } else if (character >= ' ' || character === '\t') {
      line += character;
      terminal.write(character);
    }
  }
});

function finish(status) {
  state.running = false;
  state.status = status;
  header = null;
  worker.terminate();
  worker = null;
  statusLine.textContent = `${state.program}.wasm ended with exit status ${status}.`;
  document.getElementById('run').disabled = false;
}

function run(program, lang) {
  if (worker) worker.terminate();
  terminal.reset();
  Object.assign(state, {
    running: true, program, status: null, trap: null, waits: 0, stdout: [], stderr: [], events: [],
    stdoutLength: 0,
  });
  line = '';
  pending = [];
  const shared = new SharedArrayBuffer(HEADER_BYTES + INPUT_CAPACITY);
  header = new Int32Array(shared, 0, 4);
  ring = new Uint8Array(shared, HEADER_BYTES);
  worker = new Worker('worker.js', { type: 'module' });
  worker.onmessage = ({ data }) => {
    if (data.type === 'output') {
      const bytes = Array.from(data.bytes);
      if (data.fd === 1) {
        state.stdout.push(...bytes);
        state.stdoutLength += bytes.length;
        terminal.write(data.bytes);
      } else {
        state.stderr.push(...bytes);
        terminal.write('\x1b[31m');
        terminal.write(data.bytes);
        terminal.write('\x1b[0m');
      }
      state.events.push({ type: 'output', fd: data.fd, bytes });
    } else if (data.type === 'waiting') {
      ++state.waits;
    } else if (data.type === 'trap') {
      state.trap = data.message;
    } else if (data.type === 'exit') {
      // What the terminal still has to draw is drawn before the run counts as ended.
      terminal.write('', () => finish(data.status));
    }
  };
  worker.postMessage({ program, lang, input: shared });
  statusLine.textContent = `${program}.wasm is running.`;
  document.getElementById('run').disabled = true;
  terminal.focus();
}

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
state.run = run;

document.getElementById('controls').addEventListener('submit', (event) => {
  event.preventDefault();
  run(document.getElementById('program').value, document.getElementById('locale').value);
});

if (!crossOriginIsolated) {
  statusLine.textContent =
    'This page needs cross-origin isolation (SharedArrayBuffer): serve it with serve.py.';
  document.getElementById('run').disabled = true;
}
terminal.write('Choose a program and press run.\r\n');
