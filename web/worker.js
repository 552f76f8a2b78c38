// Runs one program of the page: its module, its message files beside it in a preopened folder,
// the locale the page chose, standard input from the page's SharedArrayBuffer, standard output
// and error to the page as they are written, the exit status at the end.
import { InputRing, ProgramExit, makeWasi } from './wasi.js';

const FOLDER = '/tenreals';
const TRANSLATIONS = ['DEU', 'RUS'];

onmessage = async ({ data }) => {
  const { program, lang, input } = data;
  let status;
  try {
    const files = new Map();
    for (const code of TRANSLATIONS) {
      const response = await fetch(`${program}.${code}`);
      if (response.ok) files.set(`${program}.${code}`, new Uint8Array(await response.arrayBuffer()));
    }
    const module = await WebAssembly.compileStreaming(fetch(`${program}.wasm`));
    const wasi = makeWasi({
      args: [`${FOLDER}/${program}.wasm`],
      env: lang ? { LANG: lang } : {},
      folder: FOLDER,
      files,
      input: new InputRing(input),
      write: (fd, bytes) => postMessage({ type: 'output', fd, bytes }, [bytes.buffer]),
      waiting: () => postMessage({ type: 'waiting' }),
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
