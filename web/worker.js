// Runs one program of the page: its module, the files beside it (its message files) in a
// preopened folder, the locale the page chose, standard input from the page's SharedArrayBuffer,
// standard output and error to the page as they are written, the exit status at the end.
//
// The page names the files: `files` maps each name beside the program (kelvarn.wasm,
// kelvarn.DEU, ...) to the address the build gave it. A message file is fetched only when the
// program opens it, so that only the file its locale chooses is loaded.
//
// Messages to the page: output, waiting, notice (a file beside the program that could not be
// loaded), failure (the program could not be started), trap, interrupted, exit.
import { InputRing, ProgramExit, makeWasi } from './wasi.js';

const FOLDER = '/tenreals';

// What stops the worker where it stands once the program has been interrupted: the page ends
// the worker when it hears of it, after the output written before, and nothing more runs.
function standStill() {
  postMessage({ type: 'interrupted' });
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0);
}

// The files beside the program, each read once, synchronously, when the program first asks for
// it (it opens its message file while it starts).
function filesBeside(addresses) {
  const loaded = new Map();
  return {
    get(name) {
      if (!Object.hasOwn(addresses, name)) return undefined;
      if (loaded.has(name)) return loaded.get(name);
      let bytes;
      try {
        const request = new XMLHttpRequest();
        request.open('GET', addresses[name], false);
        request.responseType = 'arraybuffer';
        request.send();
        if (request.status === 200) {
          bytes = new Uint8Array(request.response);
        } else {
          postMessage({ type: 'notice', message: `${name} could not be loaded: HTTP ${request.status} ${request.statusText}` });
        }
      } catch (error) {
        postMessage({ type: 'notice', message: `${name} could not be loaded: ${error.message}` });
      }
      loaded.set(name, bytes);
      return bytes;
    },
  };
}

async function loadModule(name, address) {
  let response;
  try {
    response = await fetch(address);
  } catch (error) {
    throw new Error(`${name} could not be loaded: ${error.message}`);
  }
  if (!response.ok) throw new Error(`${name} could not be loaded: HTTP ${response.status} ${response.statusText}`);
  try {
    return await WebAssembly.compileStreaming(response);
  } catch (error) {
    throw new Error(`${name} is not a module this browser can run: ${error.message}`);
  }
}

onmessage = async ({ data }) => {
  const { program, lang, input, files } = data;
  let module;
  try {
    const name = `${program}.wasm`;
    if (!Object.hasOwn(files, name)) throw new Error(`${name} is not part of this page`);
    module = await loadModule(name, files[name]);
  } catch (error) {
    postMessage({ type: 'failure', message: error.message });
    return;
  }
  let status;
  try {
    const wasi = makeWasi({
      args: [`${FOLDER}/${program}.wasm`],
      env: lang ? { LANG: lang } : {},
      folder: FOLDER,
      files: filesBeside(files),
      input: new InputRing(input),
      write: (fd, bytes) => postMessage({ type: 'output', fd, bytes }, [bytes.buffer]),
      waiting: () => postMessage({ type: 'waiting' }),
      interrupted: standStill,
    });
    const instance = await WebAssembly.instantiate(module, wasi.imports);
    wasi.setMemory(instance.exports.memory);
    instance.exports._start();
    status = 0;
  } catch (error) {
    if (error instanceof ProgramExit) {
      status = error.status;
    } else {
      // A trap ends the instance: nothing of the program runs after it.
      postMessage({ type: 'trap', message: String(error) });
      status = 134;
    }
  }
  postMessage({ type: 'exit', status });
};
