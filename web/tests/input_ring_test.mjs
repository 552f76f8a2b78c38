#!/usr/bin/env node
// The ring of standard input (wasi.js) with the page's side and the program's side on one
// buffer, each change of the page's landing at the worst moment: after the program has looked
// and before it waits. The program must not sleep then: the wait finds the signal changed. (A
// change that advanced nothing the program waits on would leave it asleep until the next key.)
//
//   node input_ring_test.mjs
import assert from 'node:assert/strict';
import { INPUT_HEADER_BYTES, InputRing } from '../wasi.js';

const encoder = new TextEncoder();
const CASES = [
  { name: 'the end of the input', change: (page) => page.end(), read: 0 },
  { name: 'a line', change: (page) => page.write(encoder.encode('1\n')), read: 2 },
  { name: 'one byte', change: (page) => page.write([0x31]), read: 1 },
];

const realWait = Atomics.wait;
let failures = 0;
for (const c of CASES) {
  const buffer = new SharedArrayBuffer(INPUT_HEADER_BYTES + 16);
  const page = new InputRing(buffer);
  const program = new InputRing(buffer);
  const waits = [];
  let waitings = 0;
  // The first wait of the program: the page's change comes first, then the wait proper, with a
  // time limit so that a lost change shows as 'timed-out' instead of hanging the test.
  Atomics.wait = (array, index, value, timeout) => {
    if (waits.length === 0) c.change(page);
    const result = realWait(array, index, value, Math.min(timeout ?? Infinity, 300));
    waits.push(result);
    return result;
  };
  let count;
  try {
    count = program.read(new Uint8Array(8), () => ++waitings);
  } finally {
    Atomics.wait = realWait;
  }
  try {
    assert.equal(waits[0], 'not-equal', `${c.name} between the look and the wait: the wait slept`);
    assert.equal(count, c.read, `${c.name}: ${count} bytes read`);
    assert.equal(waitings, 1);
    console.log(`ok ${c.name}`);
  } catch (error) {
    ++failures;
    console.log(`FAILED ${error.message}`);
  }
}

// The interrupt wakes a waiting program as well and is seen after the wait.
{
  const buffer = new SharedArrayBuffer(INPUT_HEADER_BYTES + 16);
  const page = new InputRing(buffer);
  const program = new InputRing(buffer);
  let first = true;
  let result;
  Atomics.wait = (array, index, value) => {
    if (first) page.interrupt();
    first = false;
    result = realWait(array, index, value, 300);
    return result;
  };
  try {
    program.wait(() => {});
  } finally {
    Atomics.wait = realWait;
  }
  if (result === 'not-equal' && program.interrupted()) {
    console.log('ok the interrupt');
  } else {
    ++failures;
    console.log(`FAILED the interrupt: ${result}, interrupted ${program.interrupted()}`);
  }
}

// Bytes the page wrote beyond the ring's room wait for the program's read, in order.
{
  const buffer = new SharedArrayBuffer(INPUT_HEADER_BYTES + 4);
  const page = new InputRing(buffer);
  const program = new InputRing(buffer);
  const bytes = encoder.encode('123456789\n');
  let at = page.write(bytes);
  const seen = [];
  const target = new Uint8Array(3);
  while (seen.length < bytes.length) {
    const n = program.read(target, () => {});
    seen.push(...target.subarray(0, n));
    at += page.write(bytes, at);
  }
  page.end();
  const end = program.read(target, () => {});
  if (new TextDecoder().decode(new Uint8Array(seen)) === '123456789\n' && end === 0) {
    console.log('ok a ring smaller than the input');
  } else {
    ++failures;
    console.log(`FAILED a ring smaller than the input: ${JSON.stringify(seen)} then ${end}`);
  }
}
process.exit(failures === 0 ? 0 : 1);
