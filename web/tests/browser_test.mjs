#!/usr/bin/env node
// The browser tests of the terminal page: headless Chromium (Debian's chromium, driven by
// puppeteer-core, which downloads no browser) opens the page that web/serve.py serves and uses it
// as people do, key by key, by paste and with the keyboard alone. The groups (--only=NAME,...
// runs some of them):
//   transcripts  both programs through the worked examples of their dialogues and a malformed
//                number in each language, one line typed each time the program waits: standard
//                output against the golden transcript byte for byte, standard error against the
//                failure report (in English the golden case's, its place any eight digits; in
//                German and Russian the bytes the same module writes under node's WASI,
//                cmake/wasi-run.mjs), the exit status, and the terminal's text (the transcript
//                with each typed line echoed where it was typed, and the end of the run);
//   editor       the line editor: the arrows, Home, End, Delete, Backspace by whole characters
//                and across wrapped rows, the up arrow, and escape sequences that must not reach
//                the program;
//   runs         Ctrl+C, Stop, Run and another program or language while a run goes on, Enter
//                after the end, and a new run that must show nothing of the one before;
//   keyboard     Tab and Shift+Tab leave the terminal;
//   access       Chromium's accessibility tree holds the program's prompt, results and failure
//                report, every control has a name, standard error's colour is 4.5:1 or better;
//   screens      the page at 360, 768 and 1280 px: laid out at the device's width, the terminal
//                fitted to its container and refitted on a resize; a screenshot of each;
//   loading      what is transferred on a first visit (at most 250 KB, through the browser's
//                network events) and that nothing is fetched again on a second run or visit,
//                only the chosen program's module and language's file;
//   failures     a missing module, a missing script of the worker, a trap, and a server without
//                the cross-origin isolation headers, each told in the terminal;
//   race         Ctrl+D pressed 0 to 2 ms after a pasted line, TENREALS_RACE_RUNS times (300 by
//                default): every run must end.
//
//   node browser_test.mjs --page=FOLDER --fixtures=FOLDER --out=FOLDER --chromium=PATH
//                         --runner=PATH --programs=FOLDER [--only=GROUP,...]
//
// FOLDER of --programs holds PROGRAM/PROGRAM.wasm with its message files, as the build makes them;
// --serve=PATH serves the page with another server script than web/serve.py (an older page's own).
//
// Ends with 0 when every case passes, 1 when one fails, 77 (skipped) when Chromium or
// puppeteer-core is missing (1 then as well where TENREALS_BROWSER_TESTS_REQUIRED is 1).
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// A missing browser or driver skips the tests, unless TENREALS_BROWSER_TESTS_REQUIRED is 1.
const SKIP = process.env.TENREALS_BROWSER_TESTS_REQUIRED === '1' ? 1 : 77;
const options = Object.fromEntries(
  process.argv.slice(2).map((a) => {
    const [k, ...v] = a.replace(/^--/, '').split('=');
    return [k, v.join('=')];
  }),
);
for (const name of ['page', 'fixtures', 'out', 'runner', 'programs']) {
  if (!options[name]) {
    console.error(`browser_test: --${name}= is missing`);
    process.exit(2);
  }
}
if (!options.chromium || options.chromium.endsWith('-NOTFOUND') || !existsSync(options.chromium)) {
  console.log('skipped: no chromium (cmake/install-packages.sh chromium)');
  process.exit(SKIP);
}
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('skipped: no puppeteer-core (npm ci in web/)');
  process.exit(SKIP);
}

const LOCALES = [
  { name: 'English', lang: 'en_US.UTF-8' },
  { name: 'German', lang: 'de_DE.UTF-8' },
  { name: 'Russian', lang: 'ru_RU.UTF-8' },
];

// The cases: the worked examples and the whole transcript of each program in English, and the
// malformed number in each language.
function cases(program) {
  const folder = path.join(options.fixtures, program);
  const names = spawnSync('ls', [folder], { encoding: 'utf8' })
    .stdout.split('\n')
    .filter((n) => n === 'transcript' || n.startsWith('example_'));
  const list = names.map((name) => ({ program, name, locale: LOCALES[0] }));
  for (const locale of LOCALES) list.push({ program, name: 'malformed_number', locale });
  return list;
}

function readCase(c) {
  const folder = path.join(options.fixtures, c.program, c.name);
  const read = (file) =>
    existsSync(path.join(folder, file)) ? readFileSync(path.join(folder, file)) : null;
  const input = read('input');
  const text = input.toString('latin1');
  if (text.length > 0 && !text.endsWith('\n')) throw new Error(`${c.name}: input without final LF`);
  const lines = text.length === 0 ? [] : text.slice(0, -1).split('\n');
  if (lines.some((l) => /[\r\x1a]/.test(l))) throw new Error(`${c.name}: not typed as it is`);
  const failure = read('failure');
  return {
    input,
    lines,
    stdout: read('stdout'),
    status: failure ? 1 : Number(read('status').toString().trim()),
    failure: failure
      ? Object.fromEntries(
          failure
            .toString()
            .trim()
            .split('\n')
            .map((l) => [l.slice(0, l.indexOf(' ')), l.slice(l.indexOf(' ') + 1)]),
        )
      : null,
  };
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// What the same module writes on standard error under node for this input and locale.
function nodeStandardError(c, input) {
  const module = path.join(options.programs, c.program, `${c.program}.wasm`);
  const result = spawnSync(process.execPath, [options.runner, module], {
    input,
    env: { ...process.env, LANG: c.locale.lang, LC_ALL: '', LC_MESSAGES: '' },
  });
  return result.stderr;
}

function printable(bytes) {
  return JSON.stringify(Buffer.from(bytes).toString('latin1'));
}

// The terminal's text for a transcript: the output with each typed line inserted at the offset of
// standard output where it was typed, each followed by its line end, CR LF shown as a new line,
// and the page's two lines on the end of the run.
function expectedScreen(program, status, stdout, stderr, typed) {
  let text = '';
  let at = 0;
  for (const t of typed) {
    text += stdout.subarray(at, t.offset).toString('latin1') + t.text + '\r\n';
    at = t.offset;
  }
  text += stdout.subarray(at).toString('latin1') + Buffer.from(stderr).toString('latin1');
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  // The last line end leaves an empty line, where the page writes the end of the run.
  if (lines[lines.length - 1] === '') lines.pop();
  lines.push(`${program} ended with exit status ${status}`, 'Enter or Run starts it again.');
  return lines.join('\n');
}

const GROUPS = ['transcripts', 'editor', 'runs', 'keyboard', 'access', 'screens', 'loading', 'failures', 'race'];
const only = options.only ? options.only.split(',') : GROUPS;
const RACE_RUNS = Number(process.env.TENREALS_RACE_RUNS ?? 300);
const here = path.dirname(new URL(import.meta.url).pathname);
const failures = [];
const scratch = mkdtempSync(path.join(os.tmpdir(), 'tenreals-page-'));

function fail(group, what, detail) {
  failures.push(`${group}: ${what}${detail === undefined ? '' : `: ${detail}`}`);
}
function expect(group, what, ok, detail) {
  if (!ok) fail(group, what, detail);
  return ok;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// serve.py on a free port; its log (one line per answer, with the bytes sent) is kept.
async function startServer(folder, { plain = false } = {}) {
  const command = plain
    ? ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', folder, '0']
    : [options.serve || path.join(here, '..', 'serve.py'), folder, '--port', '0'];
  const server = spawn('python3', command, { stdio: ['ignore', 'pipe', 'pipe'] });
  const log = [];
  server.stderr.on('data', (chunk) => log.push(...chunk.toString().split('\n').filter((l) => l)));
  const address = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /at (http:\/\/\S+)/.exec(seen) ?? /Serving HTTP on (\S+) port (\d+)/.exec(seen);
      if (match) resolve(match[2] ? `http://${match[1]}:${match[2]}/` : match[1]);
    });
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}: ${log.join(' ')}`)));
  });
  // The answers in the log: path, status, bytes of the body sent.
  const answers = () =>
    log
      .map((l) => /"(?:GET|HEAD) (\S+) [^"]*" (\d+) (\d+|-)/.exec(l))
      .filter((m) => m)
      .map((m) => ({ path: m[1], status: Number(m[2]), bytes: Number(m[3]) || 0 }));
  return { server, address, log, answers };
}

async function openPage(context, address, viewport = { width: 900, height: 820 }) {
  const page = await context.newPage();
  await page.setViewport(viewport);
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
  });
  await page.goto(`${address}index.html`, { waitUntil: 'load' });
  page.problems = problems;
  return page;
}

const state = (page, f, ...args) => page.evaluate(f, ...args);
const ended = () => {
  const s = window.tenreals;
  return !s.running && (s.status !== null || Boolean(s.failure));
};

// A run as a user starts one: the program and the language chosen, then Run; it waits until the
// program waits for input (or ends).
async function startRun(page, program, lang = 'en_US.UTF-8') {
  await page.select('#program', program);
  await page.select('#locale', lang);
  await page.click('#run');
  await waitForInput(page, 0);
}
async function waitForInput(page, seen) {
  await page.waitForFunction(
    (n) => {
      const s = window.tenreals;
      return (s.running && s.waits > n) || (!s.running && (s.status !== null || Boolean(s.failure)));
    },
    { timeout: 20000, polling: 10 },
    seen,
  );
  return state(page, () => window.tenreals.waits);
}
async function waitForEnd(page, timeout = 20000) {
  await page.waitForFunction(ended, { timeout, polling: 10 });
}
async function chord(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}
// A paste into the terminal, as the browser hands one over.
async function paste(page, text) {
  await page.evaluate((t) => {
    const area = document.querySelector('.xterm-helper-textarea');
    const data = new DataTransfer();
    data.setData('text/plain', t);
    area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}
const typedLines = (page) => state(page, () => window.tenreals.events.filter((e) => e.type === 'input').map((e) => e.text));
const screen = (page) => state(page, () => window.tenreals.screenText());

// --- transcripts

async function transcripts(page) {
  let count = 0;
  for (const program of ['kelvarn', 'pindrel']) {
    for (const c of cases(program)) {
      const expected = readCase(c);
      const tag = `${program}/${c.name} (${c.locale.name})`;
      await page.select('#program', c.program);
      await page.select('#locale', c.locale.lang);
      await page.click('#run');
      let next = 0;
      let seen = 0;
      for (;;) {
        seen = await waitForInput(page, seen);
        if (await state(page, ended)) break;
        if (next < expected.lines.length) {
          await page.keyboard.type(expected.lines[next++]);
          await page.keyboard.press('Enter');
        } else {
          await chord(page, 'Control', 'KeyD');
        }
      }
      const result = await state(page, () => {
        const s = window.tenreals;
        return {
          stdout: s.stdout, stderr: s.stderr, status: s.status, trap: s.trap,
          typed: s.events.filter((e) => e.type === 'input'), screen: s.screenText(),
        };
      });
      ++count;
      const stdout = Buffer.from(result.stdout);
      const stderr = Buffer.from(result.stderr);
      const check = (what, ok, detail) => expect('transcripts', `${tag}: ${what}`, ok, detail);
      check('trap', result.trap === null, result.trap);
      check('exit status', result.status === expected.status, `${result.status}, expected ${expected.status}`);
      check('standard output', stdout.equals(expected.stdout), `${printable(stdout)}\n  expected ${printable(expected.stdout)}`);
      if (!expected.failure) {
        check('standard error', stderr.length === 0, printable(stderr));
      } else if (c.locale === LOCALES[0]) {
        const report = new RegExp(
          `^Exception ${escapeRegExp(expected.failure.class)} in module ${program}\\.wasm at [0-9A-F]{8}\\.\\r\\n` +
            `${escapeRegExp(expected.failure.message)}\\.\\r\\n\\r\\n$`,
        );
        check('failure report', report.test(stderr.toString('latin1')), printable(stderr));
      } else {
        const reference = nodeStandardError(c, expected.input);
        check('failure report as under node', stderr.equals(reference), `${printable(stderr)}\n  under node ${printable(reference)}`);
        check('failure report translated', !/^Exception /.test(stderr.toString('latin1')), printable(stderr));
      }
      check('typed lines', result.typed.length <= expected.lines.length &&
              result.typed.every((t, i) => t.text === expected.lines[i]), JSON.stringify(result.typed));
      const want = expectedScreen(program, expected.status, expected.stdout, stderr, result.typed);
      check('terminal text', result.screen === want, `${JSON.stringify(result.screen)}\n  expected ${JSON.stringify(want)}`);
      if (c.name === 'transcript') {
        const file = path.join(options.out, `${program}.png`);
        await page.screenshot({ path: file, fullPage: true });
        console.log(`screenshot: ${file}`);
      }
    }
  }
  console.log(`transcripts: ${count} cases`);
}

// --- editor: each case's keys on the line of the first number, and what the program must get
// and the terminal show.

const EDITS = [
  { name: 'left arrow, then a digit', keys: ['12', 'ArrowLeft', '3'], line: '132' },
  { name: 'Home and End', keys: ['23', 'Home', '1', 'End', '4'], line: '1234' },
  { name: 'Delete under the cursor', keys: ['95', 'Home', 'Delete'], line: '5' },
  { name: 'Backspace in the middle', keys: ['1x2', 'ArrowLeft', 'Backspace'], line: '12' },
  { name: 'right arrow back to the end', keys: ['45', 'ArrowLeft', 'ArrowLeft', 'ArrowRight', 'ArrowRight', '6'], line: '456' },
  { name: 'keys with no meaning here', keys: ['F1', 'PageUp', 'Insert', 'Escape', 'F5', ['Control', 'ArrowLeft'], '7'], line: '7' },
  { name: 'Backspace after an emoji', keys: ['1', '\u{1F600}', 'Backspace'], line: '1' },
  { name: 'Backspace after a combining accent', keys: ['2', 'e\u0301', 'Backspace'], line: '2' },
  { name: 'Backspace after a wide character, then more', keys: ['3', '\u4e2d', 'Backspace', '4'], line: '34' },
  { name: 'Ctrl+U takes the line back', keys: ['99', ['Control', 'KeyU'], '8'], line: '8' },
];
const NAMED_KEYS = /^(Arrow\w+|Home|End|Delete|Backspace|Insert|Escape|PageUp|PageDown|F\d+|Enter)$/;

async function pressKeys(page, keys) {
  for (const key of keys) {
    if (Array.isArray(key)) await chord(page, key[0], key[1]);
    else if (NAMED_KEYS.test(key)) await page.keyboard.press(key);
    else await page.keyboard.type(key);
  }
}

async function editor(page) {
  for (const edit of EDITS) {
    await startRun(page, 'kelvarn');
    const seen = await state(page, () => window.tenreals.waits);
    await pressKeys(page, edit.keys);
    await page.keyboard.press('Enter');
    await waitForInput(page, seen);
    const typed = await typedLines(page);
    expect('editor', `${edit.name}: the line handed over`, typed[0] === edit.line, JSON.stringify(typed));
    const rows = (await screen(page)).split('\n');
    expect('editor', `${edit.name}: the line shown`, rows[1] === edit.line, JSON.stringify(rows.slice(0, 3)));
  }

  // A line longer than the terminal's width, taken back across the wrap.
  await startRun(page, 'kelvarn');
  const cols = (await state(page, () => window.tenreals.size?.()))?.cols ?? 80;
  const long = '5'.repeat(cols + 6);
  await page.keyboard.type(long);
  for (let i = 0; i < 10; ++i) await page.keyboard.press('Backspace');
  const shown = (await screen(page)).split('\n')[1];
  const held = long.slice(0, -10);
  expect('editor', 'Backspace across a wrapped row: the screen', shown === held, `${shown?.length} shown, ${held.length} held`);
  let seen = await state(page, () => window.tenreals.waits);
  await page.keyboard.press('Enter');
  await waitForInput(page, seen);
  expect('editor', 'Backspace across a wrapped row: the line', (await typedLines(page))[0] === held,
         JSON.stringify(await typedLines(page)));

  // The up arrow brings the line before back.
  await startRun(page, 'kelvarn');
  seen = await state(page, () => window.tenreals.waits);
  await page.keyboard.type('2.5');
  await page.keyboard.press('Enter');
  seen = await waitForInput(page, seen);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  await waitForInput(page, seen);
  const recalled = await typedLines(page);
  expect('editor', 'the up arrow recalls the line before', recalled[1] === '2.5', JSON.stringify(recalled));
  await chord(page, 'Control', 'KeyC');
}

// --- runs

async function runs(page) {
  // Ctrl+C while the program waits.
  await startRun(page, 'kelvarn');
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await page.keyboard.type('2');
  await chord(page, 'Control', 'KeyC');
  await waitForEnd(page, 3000).catch(() => {});
  let s = await state(page, () => ({ running: window.tenreals.running, status: window.tenreals.status, screen: window.tenreals.screenText() }));
  expect('runs', 'Ctrl+C ends the run with status 130', !s.running && s.status === 130, JSON.stringify(s));
  expect('runs', 'Ctrl+C: the terminal shows ^C and the end', s.screen === 'vvedite 10 elementov massiva\n1\n2^C\nkelvarn ended with exit status 130\nEnter or Run starts it again.', JSON.stringify(s.screen));
  expect('runs', 'Run can be pressed after the end', await state(page, () => !document.getElementById('run').disabled));

  // Enter after the end runs the program again.
  await page.keyboard.press('Enter');
  await waitForInput(page, 0).catch(() => {});
  s = await state(page, () => ({ running: window.tenreals.running, screen: window.tenreals.screenText() }));
  expect('runs', 'Enter after the end starts the program again', s.running && s.screen === 'vvedite 10 elementov massiva', JSON.stringify(s));

  // Stop.
  await startRun(page, 'pindrel');
  const stop = await page.$('#stop');
  if (expect('runs', 'a Stop button', stop !== null)) {
    await page.click('#stop');
    await waitForEnd(page, 3000).catch(() => {});
    s = await state(page, () => ({ running: window.tenreals.running, status: window.tenreals.status }));
    expect('runs', 'Stop ends the run with status 130', !s.running && s.status === 130, JSON.stringify(s));
  }

  // Run while a run goes on: a new run, with nothing of the one before.
  await startRun(page, 'kelvarn');
  await page.keyboard.type('4');
  await page.keyboard.press('Enter');
  await page.click('#run').catch(() => {});
  await page.waitForFunction(() => window.tenreals.running && window.tenreals.waits > 0 &&
                               !window.tenreals.events.some((e) => e.type === 'input'), { timeout: 10000 }).catch(() => {});
  s = await state(page, () => ({ running: window.tenreals.running, waits: window.tenreals.waits, screen: window.tenreals.screenText(), typed: window.tenreals.events.filter((e) => e.type === 'input').length }));
  expect('runs', 'Run while a run goes on starts afresh', s.running && s.typed === 0 && s.screen === 'vvedite 10 elementov massiva', JSON.stringify(s));

  // Another program while a run goes on.
  await startRun(page, 'kelvarn');
  await page.select('#program', 'pindrel');
  await page.waitForFunction(() => window.tenreals.running && window.tenreals.program === 'pindrel', { timeout: 10000 }).catch(() => {});
  s = await state(page, () => ({ running: window.tenreals.running, program: window.tenreals.program, screen: window.tenreals.screenText() }));
  expect('runs', 'choosing another program starts it', s.running && s.program === 'pindrel', JSON.stringify(s));
  await page.select('#locale', 'de_DE.UTF-8');
  await page.waitForFunction(() => window.tenreals.running && window.tenreals.lang === 'de_DE.UTF-8', { timeout: 10000 }).catch(() => {});
  s = await state(page, () => ({ running: window.tenreals.running, lang: window.tenreals.lang, typed: window.tenreals.events.filter((e) => e.type === 'input').length }));
  expect('runs', 'choosing another language starts afresh', s.running && s.typed === 0 && s.lang === 'de_DE.UTF-8', JSON.stringify(s));
  await page.select('#locale', 'en_US.UTF-8');

  // A new run while the terminal still draws much of the last one shows nothing of it.
  await startRun(page, 'kelvarn');
  const passes = Array.from({ length: 300 }, (_, i) => `${Array.from({ length: 10 }, (__, j) => String(i + j)).join('\n')}\nn`).join('\n');
  await paste(page, `${passes}\n`);
  await page.waitForFunction(() => window.tenreals.stdoutLength > 20000, { timeout: 20000 }).catch(() => {});
  await state(page, () => window.tenreals.run('kelvarn', 'en_US.UTF-8'));
  await waitForInput(page, 0).catch(() => {});
  await sleep(1500);
  const after = await screen(page);
  expect('runs', 'a new run shows nothing of the run before', after === 'vvedite 10 elementov massiva',
         `${after.split('\n').length} lines: ${JSON.stringify(after.slice(0, 200))}`);
  await chord(page, 'Control', 'KeyC');
}

// --- keyboard

async function keyboard(page) {
  await startRun(page, 'kelvarn');
  const inTerminal = () => document.activeElement?.classList.contains('xterm-helper-textarea') ?? false;
  expect('keyboard', 'the terminal has the focus during a run', await state(page, inTerminal));
  await page.keyboard.press('Tab');
  expect('keyboard', 'Tab leaves the terminal', !(await state(page, inTerminal)));
  await page.click('#terminal');
  await chord(page, 'Shift', 'Tab');
  const where = await state(page, () => `${document.activeElement?.tagName}#${document.activeElement?.id}`);
  expect('keyboard', 'Shift+Tab leaves the terminal for the control before it', /^(BUTTON|SELECT)#/.test(where), where);
  const typed = await typedLines(page);
  expect('keyboard', 'Tab typed nothing into the line', typed.length === 0, JSON.stringify(typed));
  await chord(page, 'Control', 'KeyC');
}

// --- access

function axText(node) {
  if (!node) return [];
  const own = node.role === 'StaticText' || node.role === 'text' ? [node.name] : [];
  return own.concat(...(node.children ?? []).map(axText));
}
function axFind(node, test, found = []) {
  if (!node) return found;
  if (test(node)) found.push(node);
  for (const child of node.children ?? []) axFind(child, test, found);
  return found;
}

async function access(page) {
  const fixture = readCase({ program: 'kelvarn', name: 'transcript', locale: LOCALES[0] });
  await startRun(page, 'kelvarn');
  await paste(page, fixture.input.toString('latin1'));
  await waitForEnd(page).catch(() => {});
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const logs = axFind(tree, (n) => n.role === 'log');
  const heard = logs.flatMap((n) => axText(n)).join('\n');
  const outputLines = fixture.stdout.toString('latin1').split('\r\n').filter((l) => l);
  const missing = outputLines.filter((l) => !heard.includes(l));
  expect('access', 'the accessibility tree holds every line of the program', logs.length > 0 && missing.length === 0,
         `${logs.length} logs; missing ${JSON.stringify(missing.slice(0, 4))}`);
  expect('access', 'the accessibility tree holds the typed lines', fixture.lines.every((l) => heard.includes(l)));
  expect('access', 'the accessibility tree tells the end of the run', heard.includes('kelvarn ended with exit status 0'));
  console.log(`access: the log as the accessibility tree gives it:\n  ${heard.split('\n').join('\n  ')}`);
  const controls = axFind(tree, (n) => ['combobox', 'button', 'textbox', 'checkbox', 'slider'].includes(n.role));
  const unnamed = controls.filter((n) => !n.name || !n.name.trim());
  expect('access', 'every control has a name', controls.length >= 4 && unnamed.length === 0,
         JSON.stringify(controls.map((n) => [n.role, n.name])));
  console.log(`access: controls ${JSON.stringify(controls.map((n) => [n.role, n.name]))}`);

  // The failure report's colour against the terminal's background.
  await startRun(page, 'kelvarn');
  await page.keyboard.type('x');
  await page.keyboard.press('Enter');
  await waitForEnd(page).catch(() => {});
  await page.waitForFunction(() => [...document.querySelectorAll('.xterm-rows span')].some((e) => e.textContent.includes('Invalid numeric input')),
                             { timeout: 5000 }).catch(() => {});
  const ratio = await state(page, () => {
    const rgb = (text) => text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
    const luminance = ([r, g, b]) => {
      const f = (c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const spans = [...document.querySelectorAll('.xterm-rows span')].filter((e) => e.textContent.includes('Invalid numeric input'));
    if (spans.length === 0) return null;
    let back = document.querySelector('.xterm-viewport') ?? document.querySelector('.xterm');
    const fg = luminance(rgb(getComputedStyle(spans[0]).color));
    const bg = luminance(rgb(getComputedStyle(back).backgroundColor));
    return (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
  });
  expect('access', 'standard error reads at 4.5:1 or better', ratio !== null && ratio >= 4.5, String(ratio));
  console.log(`access: standard error's contrast ${ratio?.toFixed(2)}:1`);
}

// --- screens

const SCREENS = [
  { width: 360, height: 740, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  { width: 768, height: 1024, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
  { width: 1280, height: 800 },
];

async function measure(page) {
  return state(page, () => {
    const box = (e) => e.getBoundingClientRect();
    const container = document.getElementById('terminal');
    const screenBox = box(document.querySelector('.xterm-screen'));
    const containerBox = box(container);
    return {
      layoutWidth: document.documentElement.clientWidth,
      pageScrollWidth: document.documentElement.scrollWidth,
      screenRight: screenBox.right,
      screenBottom: screenBox.bottom,
      containerRight: containerBox.right - parseFloat(getComputedStyle(container).paddingRight) + 1,
      fontSize: parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
      size: window.tenreals.size?.() ?? null,
      innerHeight: window.innerHeight,
    };
  });
}

async function screens(context, address) {
  const fixture = readCase({ program: 'pindrel', name: 'transcript', locale: LOCALES[0] });
  for (const viewport of SCREENS) {
    const page = await openPage(context, address, viewport);
    const w = viewport.width;
    const m = await measure(page);
    expect('screens', `${w} px: laid out at the device's width`, m.layoutWidth === w && m.pageScrollWidth <= w,
           JSON.stringify(m));
    expect('screens', `${w} px: the terminal inside its container`, m.screenRight <= m.containerRight, JSON.stringify(m));
    expect('screens', `${w} px: the terminal's text at 12 px or more`, m.fontSize >= 12, JSON.stringify(m));
    expect('screens', `${w} px: the terminal within the window's height`, m.screenBottom <= m.innerHeight, JSON.stringify(m));
    expect('screens', `${w} px: at least 20 columns`, (m.size?.cols ?? 0) >= 20, JSON.stringify(m.size));
    await startRun(page, 'pindrel');
    await paste(page, fixture.input.toString('latin1'));
    await waitForEnd(page).catch(() => {});
    const out = Buffer.from(await state(page, () => window.tenreals.stdout));
    expect('screens', `${w} px: the dialogue as at any width`, out.equals(fixture.stdout), printable(out));
    const file = path.join(options.out, `page-${w}.png`);
    await page.screenshot({ path: file, fullPage: true });
    console.log(`screenshot: ${file} (${m.size ? `${m.size.cols}x${m.size.rows}` : '?'} at ${m.fontSize} px)`);
    if (w === 1280) {
      await page.setViewport({ width: 700, height: 800 });
      await page.waitForFunction((cols) => (window.tenreals.size?.().cols ?? cols) !== cols, { timeout: 5000 }, m.size?.cols ?? 0).catch(() => {});
      const r = await measure(page);
      expect('screens', 'a narrower window refits the terminal', r.size && m.size && r.size.cols < m.size.cols &&
             r.screenRight <= r.containerRight, JSON.stringify({ before: m.size, after: r }));
    }
    await page.close();
  }
}

// --- loading

const BUDGET_BYTES = 250 * 1024;

async function loading(browser, folder) {
  // The folder is the page alone: index.html and versioned files, nothing of the build.
  const strays = readdirSync(folder).filter((n) => n !== 'index.html' && !/^[A-Za-z]+\.[0-9a-f]{16}\.[a-z]+$/.test(n));
  expect('loading', 'the folder holds the page alone', strays.length === 0, JSON.stringify(strays));
  const { server, address, answers } = await startServer(folder);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({ width: 900, height: 820 });
    const seen = [];
    page.on('requestfinished', (request) => {
      const response = request.response();
      seen.push({
        url: request.url().replace(address, ''),
        fromCache: response.fromCache(),
        bytes: Number(response.headers()['content-length'] ?? 0),
        status: response.status(),
      });
    });
    const bad = [];
    page.on('response', (r) => { if (r.status() >= 400) bad.push(`${r.status()} ${r.url()}`); });
    await page.goto(address, { waitUntil: 'load' });
    const runOnce = async (program, lang) => {
      await startRun(page, program, lang);
      await page.keyboard.type('x');
      await page.keyboard.press('Enter');
      await waitForEnd(page);
    };
    await runOnce('kelvarn', 'en_US.UTF-8');
    await sleep(200);
    const first = seen.filter((r) => !r.fromCache).reduce((sum, r) => sum + r.bytes, 0);
    const firstServer = answers().reduce((sum, a) => sum + a.bytes, 0);
    const wasm = seen.filter((r) => r.url.endsWith('.wasm')).map((r) => r.url);
    console.log(`loading: first visit and run: ${first} bytes transferred (browser), ${firstServer} sent (server), ${seen.length} requests`);
    expect('loading', `first visit within ${BUDGET_BYTES} bytes`, first > 0 && first <= BUDGET_BYTES, String(first));
    expect('loading', 'the server\'s log names what it sent', answers().length > 0, JSON.stringify(answers()));
    expect('loading', 'only the chosen program\'s module', wasm.length === 1 && wasm[0].startsWith('kelvarn'), JSON.stringify(wasm));
    expect('loading', 'no message file for English', !seen.some((r) => /DEU|RUS/.test(r.url)), JSON.stringify(seen.map((r) => r.url)));

    const before = answers().length;
    await runOnce('kelvarn', 'en_US.UTF-8');
    await sleep(200);
    const again = answers().slice(before);
    console.log(`loading: second run: ${again.length} requests reached the server (${again.reduce((s, a) => s + a.bytes, 0)} bytes)`);
    expect('loading', 'a second run fetches nothing', again.length === 0, JSON.stringify(again));

    const beforeGerman = answers().length;
    await runOnce('kelvarn', 'de_DE.UTF-8');
    const german = answers().slice(beforeGerman).map((a) => a.path);
    expect('loading', 'German fetches its message file alone', german.length === 1 && /DEU/.test(german[0]), JSON.stringify(german));
    const report = Buffer.from(await state(page, () => window.tenreals.stderr)).toString('latin1');
    expect('loading', 'the German file was used', /Ungueltige/.test(report) || !/^Exception/.test(report), JSON.stringify(report));

    // Every translation of the build is chosen by one of the page's languages.
    const beforeOthers = answers().length;
    const languages = await state(page, () => [...document.querySelectorAll('#locale option')].map((o) => o.value));
    for (const lang of languages) await runOnce('kelvarn', lang);
    const fetchedCodes = [...new Set(answers().slice(beforeGerman).map((a) => /\/([A-Z]{3})\.[0-9a-f]{16}\.txt$/.exec(a.path)?.[1]).filter(Boolean))].sort();
    const built = await state(page, () => JSON.parse(document.getElementById('page-files')?.textContent ?? '{}').translations ?? []);
    expect('loading', 'the page\'s languages choose every translation of the build', built.length > 0 &&
           JSON.stringify(fetchedCodes) === JSON.stringify([...built].sort()), JSON.stringify({ fetchedCodes, built }));
    expect('loading', 'a message file is fetched once', answers().slice(beforeOthers).length === built.length - 1,
           JSON.stringify(answers().slice(beforeOthers)));

    const beforeVisit = answers().length;
    await page.reload({ waitUntil: 'load' });
    await runOnce('kelvarn', 'en_US.UTF-8');
    await sleep(200);
    const visit = answers().slice(beforeVisit);
    const visitBytes = visit.reduce((s, a) => s + a.bytes, 0);
    console.log(`loading: second visit and run: ${visit.length} requests reached the server, ${visitBytes} bytes: ${JSON.stringify(visit)}`);
    expect('loading', 'a second visit asks again for index.html alone', visit.every((a) => a.path === '/' || a.path === '/index.html'), JSON.stringify(visit));
    expect('loading', 'no request failed (a favicon among them)', bad.length === 0, JSON.stringify(bad));
  } finally {
    await context.close();
    server.kill();
  }
}

// --- failures: copies of the page with something missing or broken.

// A module whose _start traps at once (unreachable).
const TRAPPING_MODULE = Buffer.from([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x03, 0x02,
  0x01, 0x00, 0x05, 0x03, 0x01, 0x00, 0x01, 0x07, 0x13, 0x02, 0x06, 0x6d, 0x65, 0x6d, 0x6f, 0x72,
  0x79, 0x02, 0x00, 0x06, 0x5f, 0x73, 0x74, 0x61, 0x72, 0x74, 0x00, 0x00, 0x0a, 0x05, 0x01, 0x03,
  0x00, 0x00, 0x0b,
]);

function pageCopy(name, change) {
  const folder = path.join(scratch, name);
  cpSync(options.page, folder, { recursive: true });
  change(folder, readdirSync(folder));
  return folder;
}

async function failuresGroup(browser) {
  const variants = [
    {
      name: 'no module',
      folder: pageCopy('no-module', (f, names) => names.filter((n) => /^kelvarn.*\.wasm$/.test(n)).forEach((n) => rmSync(path.join(f, n)))),
      screen: /kelvarn could not be started: kelvarn\.wasm could not be loaded: HTTP 404/,
    },
    {
      name: 'no wasi.js',
      folder: pageCopy('no-wasi', (f, names) => names.filter((n) => /^wasi.*\.js$/.test(n)).forEach((n) => rmSync(path.join(f, n)))),
      screen: /kelvarn could not be started: (wasi\.js could not be loaded|its worker could not be loaded)/,
    },
    {
      name: 'no worker.js',
      folder: pageCopy('no-worker', (f, names) => names.filter((n) => /^worker.*\.js$/.test(n)).forEach((n) => rmSync(path.join(f, n)))),
      screen: /kelvarn could not be started: its worker could not be loaded/,
    },
    {
      name: 'a trap',
      folder: pageCopy('trap', (f, names) => names.filter((n) => /^kelvarn.*\.wasm$/.test(n)).forEach((n) => writeFileSync(path.join(f, n), TRAPPING_MODULE))),
      screen: /kelvarn stopped by a trap: RuntimeError: unreachable[^]*kelvarn ended with exit status 134/,
    },
  ];
  for (const v of variants) {
    const { server, address } = await startServer(v.folder);
    const context = await browser.createBrowserContext();
    try {
      const page = await openPage(context, address);
      await page.select('#program', 'kelvarn');
      await page.click('#run');
      await waitForEnd(page, 5000).catch(() => {});
      const s = await state(page, () => ({
        running: window.tenreals.running, screen: window.tenreals.screenText(),
        status: document.getElementById('status').textContent, run: !document.getElementById('run').disabled,
      }));
      expect('failures', `${v.name}: told in the terminal`, v.screen.test(s.screen), JSON.stringify(s));
      expect('failures', `${v.name}: the run has ended and Run can be pressed`, !s.running && s.run, JSON.stringify(s));
    } finally {
      await context.close();
      server.kill();
    }
  }
  // A server that sends no isolation headers: Python's own.
  const { server, address } = await startServer(options.page, { plain: true });
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.goto(`${address}index.html`, { waitUntil: 'load' });
    await sleep(500);
    const text = await state(page, () => window.tenreals?.screenText?.() ?? document.body.innerText);
    expect('failures', 'without the isolation headers the terminal says so', /Cross-Origin-Opener-Policy/.test(text) && /headers/.test(text), JSON.stringify(text));
  } finally {
    await context.close();
    server.kill();
  }
}

// --- race: Ctrl+D 0 to 2 ms after a pasted line; by DOM events, as the browser hands them over.

async function race(page, runs) {
  await page.click('#terminal');
  const result = await page.evaluate(async (count) => {
    const s = window.tenreals;
    const area = document.querySelector('.xterm-helper-textarea');
    const pasteLine = (text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    };
    const ctrlD = () => area.dispatchEvent(new KeyboardEvent('keydown', { key: 'd', code: 'KeyD', keyCode: 68, ctrlKey: true, bubbles: true, cancelable: true }));
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    let hangs = 0;
    let wrong = 0;
    const delays = [0, 0, 0, 0];
    for (let i = 0; i < count; ++i) {
      s.run('kelvarn', 'en_US.UTF-8');
      let start = performance.now();
      while (!(s.running && s.waits > 0)) {
        await pause(1);
        if (performance.now() - start > 10000) return { error: `run ${i} did not start` };
      }
      pasteLine('1\n');
      const delay = Math.random() * 2;
      ++delays[Math.floor(delay * 2)];
      const until = performance.now() + delay;
      while (performance.now() < until);
      ctrlD();
      start = performance.now();
      while (!(!s.running && s.status !== null) && performance.now() - start < 1000) await pause(1);
      if (s.status === null) ++hangs;
      else if (s.status !== 0) ++wrong;
    }
    return { hangs, wrong, delays };
  }, runs);
  console.log(`race: ${runs} runs, ${result.hangs} hangs, ${result.wrong} other ends ${JSON.stringify(result)}`);
  expect('race', 'Ctrl+D never lost', !result.error && result.hangs === 0 && result.wrong === 0, JSON.stringify(result));

  // The same with real key presses: a digit, Enter and Ctrl+D at once.
  const pressed = Math.max(10, Math.round(runs / 20));
  let hangs = 0;
  for (let i = 0; i < pressed; ++i) {
    await state(page, () => window.tenreals.run('kelvarn', 'en_US.UTF-8'));
    await waitForInput(page, 0);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await chord(page, 'Control', 'KeyD');
    try {
      await waitForEnd(page, 1000);
    } catch {
      ++hangs;
    }
  }
  console.log(`race: ${pressed} runs with key presses, ${hangs} hangs`);
  expect('race', 'Ctrl+D never lost with key presses', hangs === 0, `${hangs} of ${pressed}`);
}

// --- the run

mkdirSync(options.out, { recursive: true });
const profile = mkdtempSync(path.join(os.tmpdir(), 'tenreals-chromium-'));
const main = await startServer(options.page);
let browser;
try {
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  // Chromium's sandbox does not run for root.
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: options.chromium, headless: true, userDataDir: profile, args });
  const context = browser.defaultBrowserContext();
  const page = await openPage(context, main.address);
  if (!(await state(page, () => crossOriginIsolated))) throw new Error('the page is not cross-origin isolated');
  await page.click('#terminal');
  const groups = {
    transcripts: () => transcripts(page),
    editor: () => editor(page),
    runs: () => runs(page),
    keyboard: () => keyboard(page),
    access: () => access(page),
    screens: () => screens(context, main.address),
    loading: () => loading(browser, options.page),
    failures: () => failuresGroup(browser),
    race: () => race(page, RACE_RUNS),
  };
  for (const name of GROUPS.filter((g) => only.includes(g))) {
    const before = failures.length;
    const started = Date.now();
    try {
      await groups[name]();
    } catch (error) {
      fail(name, 'stopped', String(error?.stack ?? error).split('\n').slice(0, 3).join(' | '));
    }
    console.log(`${failures.length === before ? 'ok' : 'FAILED'} ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  }
  for (const problem of page.problems) fail('page', problem);
} catch (error) {
  failures.push(String(error?.stack ?? error));
} finally {
  if (browser) await browser.close();
  main.server.kill();
  rmSync(profile, { recursive: true, force: true });
  rmSync(scratch, { recursive: true, force: true });
}
for (const f of failures) console.error(`FAILED ${f}`);
console.log(`${failures.length} failures`);
process.exit(failures.length === 0 ? 0 : 1);
