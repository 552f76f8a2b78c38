#!/usr/bin/env node
// The browser tests of the terminal page: headless Chromium (Debian's chromium, driven by
// puppeteer-core, which downloads no browser) opens the page that serve.py serves, runs both
// programs through the worked examples of their dialogues and a malformed number in each
// language, typing each input line as a user would, one line each time the program waits for
// input, and compares:
//   - the bytes of standard output with the golden transcript, byte for byte;
//   - standard error with the failure report: in English the report the golden case gives
//     (its place any eight digits), in German and Russian the bytes that the same module writes
//     for the same input and locale under node's WASI (cmake/wasi-run.mjs), places included;
//   - the exit status;
//   - the terminal's text with the golden transcript's text with each typed line echoed where
//     it was typed (CR LF shown as a new line).
// One screenshot per program goes to the output folder.
//
//   node browser_test.mjs --page=FOLDER --fixtures=FOLDER --out=FOLDER --chromium=PATH
//                         --runner=PATH
//
// Ends with 0 when every case passes, 1 when one fails, 77 (skipped) when Chromium or
// puppeteer-core is missing (1 then as well where TENREALS_BROWSER_TESTS_REQUIRED is 1).
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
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
for (const name of ['page', 'fixtures', 'out', 'runner']) {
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
  const result = spawnSync(process.execPath, [options.runner, path.join(options.page, `${c.program}.wasm`)], {
    input,
    env: { ...process.env, LANG: c.locale.lang, LC_ALL: '', LC_MESSAGES: '' },
  });
  return result.stderr;
}

function printable(bytes) {
  return JSON.stringify(Buffer.from(bytes).toString('latin1'));
}

// The terminal's text for a transcript: the output with each typed line inserted at the offset of
// standard output where it was typed, each followed by its line end, CR LF shown as a new line.
function expectedScreen(stdout, stderr, typed) {
  let text = '';
  let at = 0;
  for (const t of typed) {
    text += stdout.subarray(at, t.offset).toString('latin1') + t.text + '\r\n';
    at = t.offset;
  }
  text += stdout.subarray(at).toString('latin1') + Buffer.from(stderr).toString('latin1');
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

async function startServer() {
  const server = spawn('python3', [path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'serve.py'), options.page, '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, TENREALS_SERVE_QUIET: '1' },
  });
  const address = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /at (http:\/\/\S+)/.exec(seen);
      if (match) resolve(match[1]);
    });
    server.on('exit', (code) => reject(new Error(`serve.py ended with ${code}`)));
  });
  return { server, address };
}

async function runCase(page, c, expected) {
  // As a user starts a run: the program and the language chosen on the form, then Run.
  await page.select('#program', c.program);
  await page.select('#locale', c.locale.lang);
  await page.click('#run');
  let next = 0;
  let waitsSeen = 0;
  for (;;) {
    const handle = await page.waitForFunction(
      (seen) => {
        const s = window.tenreals;
        if (!s.running && s.status !== null) return { ended: true };
        if (s.waits > seen) return { ended: false, waits: s.waits };
        return false;
      },
      { timeout: 30000, polling: 20 },
      waitsSeen,
    );
    const state = await handle.jsonValue();
    if (state.ended) break;
    waitsSeen = state.waits;
    if (next < expected.lines.length) {
      await page.keyboard.type(expected.lines[next++]);
      await page.keyboard.press('Enter');
    } else {
      // The input has ended: Ctrl+D on the empty line.
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyD');
      await page.keyboard.up('Control');
    }
  }
  return page.evaluate(() => {
    const s = window.tenreals;
    return {
      stdout: s.stdout,
      stderr: s.stderr,
      status: s.status,
      trap: s.trap,
      typed: s.events.filter((e) => e.type === 'input'),
      screen: s.screenText(),
    };
  });
}

const failures = [];
function check(c, what, ok, detail) {
  if (!ok) failures.push(`${c.program}/${c.name} (${c.locale.name}): ${what}: ${detail}`);
}

mkdirSync(options.out, { recursive: true });
const profile = mkdtempSync(path.join(os.tmpdir(), 'tenreals-chromium-'));
const { server, address } = await startServer();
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
  browser = await puppeteer.launch({
    executablePath: options.chromium,
    headless: true,
    userDataDir: profile,
    args,
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 820 });
  page.on('pageerror', (error) => failures.push(`page error: ${error}`));
  await page.goto(`${address}index.html`, { waitUntil: 'load' });
  const isolated = await page.evaluate(() => crossOriginIsolated);
  if (!isolated) throw new Error('the page is not cross-origin isolated');
  await page.click('#terminal');

  let count = 0;
  for (const program of ['kelvarn', 'pindrel']) {
    for (const c of cases(program)) {
      const expected = readCase(c);
      const result = await runCase(page, c, expected);
      ++count;
      const stdout = Buffer.from(result.stdout);
      const stderr = Buffer.from(result.stderr);
      check(c, 'trap', result.trap === null, result.trap);
      check(c, 'exit status', result.status === expected.status, `${result.status}, expected ${expected.status}`);
      check(c, 'standard output', stdout.equals(expected.stdout),
            `${printable(stdout)}\n  expected ${printable(expected.stdout)}`);
      if (!expected.failure) {
        check(c, 'standard error', stderr.length === 0, printable(stderr));
      } else if (c.locale === LOCALES[0]) {
        const report = new RegExp(
          `^Exception ${escapeRegExp(expected.failure.class)} in module ${program}\\.wasm at [0-9A-F]{8}\\.\\r\\n` +
            `${escapeRegExp(expected.failure.message)}\\.\\r\\n\\r\\n$`,
        );
        check(c, 'failure report', report.test(stderr.toString('latin1')), printable(stderr));
      } else {
        const reference = nodeStandardError(c, expected.input);
        check(c, 'failure report as under node', stderr.equals(reference),
              `${printable(stderr)}\n  under node ${printable(reference)}`);
        check(c, 'failure report translated', !/^Exception /.test(stderr.toString('latin1')), printable(stderr));
      }
      // Each line was typed when the program waited for it, in the order of the input.
      check(c, 'typed lines', result.typed.every((t, i) => t.text === expected.lines[i]),
            JSON.stringify(result.typed));
      const screen = expectedScreen(expected.stdout, stderr, result.typed);
      check(c, 'terminal text', result.screen === screen,
            `${JSON.stringify(result.screen)}\n  expected ${JSON.stringify(screen)}`);
      if (c.name === 'transcript') {
        const file = path.join(options.out, `${program}.png`);
        await page.screenshot({ path: file, fullPage: true });
        console.log(`screenshot: ${file}`);
      }
      console.log(`${failures.length === 0 ? 'ok' : '..'} ${program}/${c.name} (${c.locale.name})`);
    }
  }
  console.log(`${count} cases, ${failures.length} failures`);
} catch (error) {
  failures.push(String(error?.stack ?? error));
} finally {
  if (browser) await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
for (const f of failures) console.error(`FAILED ${f}`);
process.exit(failures.length === 0 ? 0 : 1);
