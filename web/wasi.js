// The WASI calls that the programs make, for a program in a Web Worker: the standard handles are
// a terminal (a character device, as a console is), standard input waits on a SharedArrayBuffer
// that the page fills, standard output and error go to the page as they are written, and one
// preopened folder holds the files beside the program (its message files), read only.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_INVAL = 28;
const ERRNO_NOENT = 44;
const ERRNO_NOSYS = 52;
const ERRNO_NOTDIR = 54;
const ERRNO_ROFS = 69;

const FILETYPE_CHARACTER_DEVICE = 2;
const FILETYPE_DIRECTORY = 3;
const FILETYPE_REGULAR_FILE = 4;

const EVENTTYPE_CLOCK = 0;
const EVENTTYPE_FD_READ = 1;
const EVENTTYPE_FD_WRITE = 2;

const RIGHTS_ALL = 0x1fffffffn;

// The status of a program that the user interrupted (Ctrl+C), as a shell reports one that SIGINT
// ended: 128 + 2.
export const INTERRUPT_STATUS = 130;

// The end of the program: proc_exit throws it out of the instance.
export class ProgramExit extends Error {
  constructor(status) {
    super(`exit ${status}`);
    this.status = status;
  }
}

// Standard input: a ring of bytes in a SharedArrayBuffer. Int32 0 counts the bytes the page has
// written, Int32 1 those the program has read; Int32 2 holds the flags (1: the input has ended,
// 2: the user interrupted the program); Int32 3 is the signal, which the page advances after
// every change of the others, new bytes, the end and the interrupt alike, and on which the
// program waits. The program reads the signal before it looks at the rest: a change that comes
// after its look has advanced the signal, and the wait returns at once. The bytes follow from
// offset 16.
export const INPUT_HEADER_BYTES = 16;
export const INPUT_WRITTEN = 0;
export const INPUT_READ = 1;
export const INPUT_FLAGS = 2;
export const INPUT_SIGNAL = 3;
export const INPUT_ENDED = 1;
export const INPUT_INTERRUPTED = 2;
export class InputRing {
  constructor(buffer) {
    this.header = new Int32Array(buffer, 0, 4);
    this.bytes = new Uint8Array(buffer, INPUT_HEADER_BYTES);
  }

  interrupted() {
    return (Atomics.load(this.header, INPUT_FLAGS) & INPUT_INTERRUPTED) !== 0;
  }

  // Waits until bytes are there, the input has ended or the user has interrupted the program;
  // tells the page when it starts to wait.
  wait(onWaiting) {
    for (;;) {
      const signal = Atomics.load(this.header, INPUT_SIGNAL);
      const written = Atomics.load(this.header, INPUT_WRITTEN);
      const flags = Atomics.load(this.header, INPUT_FLAGS);
      if (written !== Atomics.load(this.header, INPUT_READ) || flags !== 0) return;
      onWaiting();
      Atomics.wait(this.header, INPUT_SIGNAL, signal);
    }
  }

  // The page's side. Puts bytes[from...] into the ring as far as it has room, and wakes the
  // program; answers how many it took.
  write(bytes, from = 0) {
    const written = Atomics.load(this.header, INPUT_WRITTEN);
    const read = Atomics.load(this.header, INPUT_READ);
    let room = this.bytes.length - ((written - read) | 0);
    let at = written;
    let taken = from;
    while (taken < bytes.length && room > 0) {
      this.bytes[at % this.bytes.length] = bytes[taken++];
      at = (at + 1) | 0;
      --room;
    }
    if (taken === from) return 0;
    Atomics.store(this.header, INPUT_WRITTEN, at);
    this.signal();
    return taken - from;
  }

  // The end of the input, after every byte written before it.
  end() {
    Atomics.or(this.header, INPUT_FLAGS, INPUT_ENDED);
    this.signal();
  }

  // The user's interrupt (Ctrl+C): the program stops at its next system call.
  interrupt() {
    Atomics.or(this.header, INPUT_FLAGS, INPUT_INTERRUPTED);
    this.signal();
  }

  // Every change is followed by the signal, which the program waits on.
  signal() {
    Atomics.add(this.header, INPUT_SIGNAL, 1);
    Atomics.notify(this.header, INPUT_SIGNAL);
  }

  // Takes up to `size` bytes into `target`; 0 only at the end of the input.
  read(target, onWaiting) {
    this.wait(onWaiting);
    const written = Atomics.load(this.header, INPUT_WRITTEN);
    let read = Atomics.load(this.header, INPUT_READ);
    let count = 0;
    while (read !== written && count < target.length) {
      target[count++] = this.bytes[read % this.bytes.length];
      read = (read + 1) | 0;
    }
    Atomics.store(this.header, INPUT_READ, read);
    Atomics.notify(this.header, INPUT_READ);
    return count;
  }
}

// options: args (the program's file name first), env (an object), folder (its name) and files
// (anything with get(name), a Map for one, giving the bytes of a file in it or undefined), input
// (an InputRing), write(fd, bytes), waiting(), and interrupted(), which the program meets at its
// next read, poll or write once the user has interrupted it, and which does not return (the page
// ends the worker); the program then ends with status 130, as after SIGINT in a shell.
export function makeWasi(options) {
  let memory = null;
  const view = () => new DataView(memory.buffer);
  const bytesAt = (pointer, length) => new Uint8Array(memory.buffer, pointer, length);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  const folderFd = 3;
  const open = new Map();  // fd -> { bytes, position }
  let nextFd = folderFd + 1;

  // Nothing of the program runs after the interrupt: it is stopped at its next system call.
  function stopIfInterrupted() {
    if (!options.input.interrupted()) return;
    options.interrupted?.();
    throw new ProgramExit(INTERRUPT_STATUS);
  }

  const args = options.args.map((a) => encoder.encode(`${a}\0`));
  const env = Object.entries(options.env).map(([k, v]) => encoder.encode(`${k}=${v}\0`));

  function fileOf(pathBytes) {
    let name = decoder.decode(pathBytes);
    while (name.startsWith('./')) name = name.slice(2);
    return options.files.get(name);
  }

  function putList(list, pointers, buffer) {
    const v = view();
    let at = buffer;
    list.forEach((entry, i) => {
      v.setUint32(pointers + 4 * i, at, true);
      bytesAt(at, entry.length).set(entry);
      at += entry.length;
    });
    return ERRNO_SUCCESS;
  }

  function putSizes(list, countPointer, sizePointer) {
    const v = view();
    v.setUint32(countPointer, list.length, true);
    v.setUint32(sizePointer, list.reduce((sum, e) => sum + e.length, 0), true);
    return ERRNO_SUCCESS;
  }

  function putFilestat(pointer, type, size) {
    const v = view();
    for (let i = 0; i < 64; i += 8) v.setBigUint64(pointer + i, 0n, true);
    v.setUint8(pointer + 16, type);
    v.setBigUint64(pointer + 24, 1n, true);
    v.setBigUint64(pointer + 32, BigInt(size), true);
    return ERRNO_SUCCESS;
  }

  const calls = {
    args_sizes_get: (c, s) => putSizes(args, c, s),
    args_get: (p, b) => putList(args, p, b),
    environ_sizes_get: (c, s) => putSizes(env, c, s),
    environ_get: (p, b) => putList(env, p, b),

    fd_fdstat_get(fd, pointer) {
      let type;
      if (fd <= 2) type = FILETYPE_CHARACTER_DEVICE;
      else if (fd === folderFd) type = FILETYPE_DIRECTORY;
      else if (open.has(fd)) type = FILETYPE_REGULAR_FILE;
      else return ERRNO_BADF;
      const v = view();
      v.setUint8(pointer, type);
      v.setUint16(pointer + 2, 0, true);
      v.setBigUint64(pointer + 8, RIGHTS_ALL, true);
      v.setBigUint64(pointer + 16, RIGHTS_ALL, true);
      return ERRNO_SUCCESS;
    },
    fd_fdstat_set_flags: () => ERRNO_SUCCESS,
    fd_prestat_get(fd, pointer) {
      if (fd !== folderFd) return ERRNO_BADF;
      const v = view();
      v.setUint8(pointer, 0);
      v.setUint32(pointer + 4, encoder.encode(options.folder).length, true);
      return ERRNO_SUCCESS;
    },
    fd_prestat_dir_name(fd, pointer, length) {
      if (fd !== folderFd) return ERRNO_BADF;
      bytesAt(pointer, length).set(encoder.encode(options.folder).subarray(0, length));
      return ERRNO_SUCCESS;
    },

    fd_read(fd, iovs, count, readPointer) {
      const v = view();
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const base = v.getUint32(iovs + 8 * i, true);
        const length = v.getUint32(iovs + 8 * i + 4, true);
        let n;
        if (fd === 0) {
          // What is there, after a wait if nothing is: a terminal's read.
          if (total > 0) break;
          n = options.input.read(bytesAt(base, length), options.waiting);
          stopIfInterrupted();
        } else if (open.has(fd)) {
          const file = open.get(fd);
          n = Math.min(length, file.bytes.length - file.position);
          bytesAt(base, n).set(file.bytes.subarray(file.position, file.position + n));
          file.position += n;
        } else {
          return ERRNO_BADF;
        }
        total += n;
        if (n < length) break;
      }
      view().setUint32(readPointer, total, true);
      return ERRNO_SUCCESS;
    },

    fd_write(fd, iovs, count, writtenPointer) {
      if (fd !== 1 && fd !== 2) return ERRNO_BADF;  // standard input and the files are read only
      stopIfInterrupted();
      const v = view();
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const base = v.getUint32(iovs + 8 * i, true);
        const length = v.getUint32(iovs + 8 * i + 4, true);
        options.write(fd, bytesAt(base, length).slice());
        total += length;
      }
      view().setUint32(writtenPointer, total, true);
      return ERRNO_SUCCESS;
    },

    fd_close(fd) {
      if (open.delete(fd) || fd <= folderFd) return ERRNO_SUCCESS;
      return ERRNO_BADF;
    },
    fd_seek(fd, offset, whence, resultPointer) {
      const file = open.get(fd);
      if (!file) return fd <= 2 ? 70 /* ESPIPE */ : ERRNO_BADF;
      const base = whence === 0 ? 0 : whence === 1 ? file.position : file.bytes.length;
      const position = base + Number(offset);
      if (position < 0) return ERRNO_INVAL;
      file.position = position;
      view().setBigUint64(resultPointer, BigInt(position), true);
      return ERRNO_SUCCESS;
    },
    fd_filestat_get(fd, pointer) {
      if (fd <= 2) return putFilestat(pointer, FILETYPE_CHARACTER_DEVICE, 0);
      if (fd === folderFd) return putFilestat(pointer, FILETYPE_DIRECTORY, 0);
      const file = open.get(fd);
      if (!file) return ERRNO_BADF;
      return putFilestat(pointer, FILETYPE_REGULAR_FILE, file.bytes.length);
    },

    path_open(dirFd, lookupFlags, pathPointer, pathLength, openFlags, base, inheriting, fdFlags,
              fdPointer) {
      if (dirFd !== folderFd) return ERRNO_BADF;
      // Only reading: no creation, no truncation, no write rights asked for.
      if ((openFlags & (1 | 8)) !== 0) return ERRNO_ROFS;
      if ((openFlags & 2) !== 0) return ERRNO_NOTDIR;
      const bytes = fileOf(bytesAt(pathPointer, pathLength));
      if (!bytes) return ERRNO_NOENT;
      const fd = nextFd++;
      open.set(fd, { bytes, position: 0 });
      view().setUint32(fdPointer, fd, true);
      return ERRNO_SUCCESS;
    },
    path_filestat_get(dirFd, flags, pathPointer, pathLength, pointer) {
      if (dirFd !== folderFd) return ERRNO_BADF;
      const bytes = fileOf(bytesAt(pathPointer, pathLength));
      if (!bytes) return ERRNO_NOENT;
      return putFilestat(pointer, FILETYPE_REGULAR_FILE, bytes.length);
    },

    poll_oneoff(inPointer, outPointer, count, eventsPointer) {
      // Each subscription is met at once, except a read of standard input, which waits for
      // input.
      const v = view();
      let events = 0;
      for (let i = 0; i < count; ++i) {
        const s = inPointer + 48 * i;
        const userdata = v.getBigUint64(s, true);
        const type = v.getUint8(s + 8);
        if (type === EVENTTYPE_FD_READ && v.getUint32(s + 16, true) === 0) {
          options.input.wait(options.waiting);
          stopIfInterrupted();
        }
        const e = outPointer + 32 * events++;
        v.setBigUint64(e, userdata, true);
        v.setUint16(e + 8, ERRNO_SUCCESS, true);
        v.setUint8(e + 10, type === EVENTTYPE_CLOCK ? EVENTTYPE_CLOCK : type);
        v.setBigUint64(e + 16, 0n, true);
        v.setUint16(e + 24, 0, true);
        if (type !== EVENTTYPE_FD_READ && type !== EVENTTYPE_FD_WRITE && type !== EVENTTYPE_CLOCK) {
          v.setUint16(e + 8, ERRNO_INVAL, true);
        }
      }
      v.setUint32(eventsPointer, events, true);
      return ERRNO_SUCCESS;
    },

    proc_exit(status) {
      throw new ProgramExit(status & 0xff);
    },
    clock_time_get(id, precision, pointer) {
      view().setBigUint64(pointer, BigInt(Math.round(performance.now() * 1e6)), true);
      return ERRNO_SUCCESS;
    },
    random_get(pointer, length) {
      crypto.getRandomValues(bytesAt(pointer, length));
      return ERRNO_SUCCESS;
    },
    sched_yield: () => ERRNO_SUCCESS,
  };

  // Every other call of the interface answers that it is not there.
  const imports = new Proxy(calls, {
    get: (target, name) => target[name] ?? (() => ERRNO_NOSYS),
  });
  return {
    imports: { wasi_snapshot_preview1: imports },
    setMemory(m) {
      memory = m;
    },
  };
}
