#!/usr/bin/env node
// Runs a WebAssembly (WASI) program under node, as a program of this machine would run:
//
//   node wasi-run.mjs [--dir=FOLDER]... [--env=NAME=VALUE]... PROGRAM.wasm [ARGUMENT...]
//
// The program's standard input, output and error are the runner's own descriptors 0, 1 and 2
// (node's WASI asks the system for their kind: a file, a terminal, a pipe); its environment is
// the runner's, with each --env variable set to its value (wasi-run.sh, beside this file, starts
// node with a locale that node can take and hands the user's locale variables over this way);
// its first argument is its own full file name, with links resolved, and the folder that holds it
// is preopened under that same name, so that the program finds the files beside it (its message
// files) as a program of this machine does; each --dir folder is preopened as well, under its own
// name (the unit tests read the shipped message files from the sources). The exit status is the
// program's: its proc_exit ends node with it at once, through node's own exit. A trap (an integer
// division by zero, an access out of bounds, an abort) ends the instance: the runner names it on
// standard error and ends with status 134, as a program that a signal aborts does in a shell.
import { readFileSync, realpathSync } from 'node:fs';
import path from 'node:path';

// node names WASI an experimental feature on standard error; the program's standard error must
// stay its own.
const emitWarning = process.emitWarning;
process.emitWarning = (warning, ...rest) => {
  const text = typeof warning === 'string' ? warning : String(warning?.message ?? warning);
  if (/WASI/.test(text)) return;
  emitWarning.call(process, warning, ...rest);
};
const { WASI } = await import('node:wasi');

const words = process.argv.slice(2);
const extraFolders = [];
const environment = { ...process.env };
for (;;) {
  const word = words[0] ?? '';
  if (word.startsWith('--dir=')) {
    extraFolders.push(path.resolve(word.slice('--dir='.length)));
  } else if (word.startsWith('--env=') && word.indexOf('=', '--env='.length) > '--env='.length) {
    const setting = word.slice('--env='.length);
    const equals = setting.indexOf('=');
    environment[setting.slice(0, equals)] = setting.slice(equals + 1);
  } else {
    break;
  }
  words.shift();
}
const [programArgument, ...argumentsAfter] = words;
if (!programArgument) {
  process.stderr.write(
    'usage: wasi-run.mjs [--dir=FOLDER]... [--env=NAME=VALUE]... PROGRAM.wasm [ARGUMENT...]\n',
  );
  process.exit(2);
}
let program;
try {
  program = realpathSync(programArgument);
} catch (error) {
  process.stderr.write(`wasi-run: ${programArgument}: ${error.message}\n`);
  process.exit(127);
}
const folder = path.dirname(program);

const wasi = new WASI({
  version: 'preview1',
  args: [program, ...argumentsAfter],
  env: environment,
  preopens: Object.fromEntries([folder, ...extraFolders].map((f) => [f, f])),
});

// The program's proc_exit. node's own (returnOnExit: false) calls the C library's exit from
// inside the call: exit's clean-ups then run while V8's worker threads may still be compiling
// the module's hot functions in the background, and such a thread crashes in what the clean-ups
// have freed (exit 139 after the program's whole output, most often under load, where the
// compilation of a longer run's functions is still going on). node's process.exit stops those
// threads first, then exits. (returnOnExit: true ends the program with a JavaScript exception
// instead, which unwinds the program's frames and runs their clean-ups on the way: an exit
// runs none.)
const imports = wasi.getImportObject();
imports.wasi_snapshot_preview1 = {
  ...imports.wasi_snapshot_preview1,
  proc_exit: (status) => process.exit(status & 0xff),
};

// A program that returns from its entry without proc_exit ends with 0.
let status = 0;
try {
  const module = await WebAssembly.compile(readFileSync(program));
  const instance = await WebAssembly.instantiate(module, imports);
  wasi.start(instance);
} catch (error) {
  process.stderr.write(`wasi-run: ${program}: ${error}\n`);
  status = 134;
}
process.exitCode = status;
