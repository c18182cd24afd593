// The replay runner under Node.js opens, reads, writes, flushes and closes files through Node's
// own descriptors, as the native runner does through the kernel's: a name is never cut short, a
// FIFO is opened without waiting when asked, pipes and devices are read and written where their
// descriptor stands, a duplicate shares its file, a flush reaches the disk and a close reports its
// failure.
var KwoNodeFiles = {
  $KWO_FILES__deps: ['$FS', '$ERRNO_CODES', '$NODERAWFS', '$SYSCALLS'],
  $KWO_FILES: {
    // Node's errors as the program's errno values.
    call: function(f) {
      try {
        return f();
      } catch (e) {
        if (e && e.code && ERRNO_CODES[e.code] !== undefined) throw new FS.ErrnoError(ERRNO_CODES[e.code]);
        throw e;
      }
    },
    // The open flags in Node's (the kernel's) values.
    flags: function(flags) {
      var c = require('fs').constants;
      var map = [
        [{{{ cDefine('O_WRONLY') }}}, c.O_WRONLY], [{{{ cDefine('O_RDWR') }}}, c.O_RDWR],
        [{{{ cDefine('O_CREAT') }}}, c.O_CREAT], [{{{ cDefine('O_EXCL') }}}, c.O_EXCL],
        [{{{ cDefine('O_NOCTTY') }}}, c.O_NOCTTY], [{{{ cDefine('O_TRUNC') }}}, c.O_TRUNC],
        [{{{ cDefine('O_APPEND') }}}, c.O_APPEND], [{{{ cDefine('O_NONBLOCK') }}}, c.O_NONBLOCK],
        [{{{ cDefine('O_DIRECTORY') }}}, c.O_DIRECTORY], [{{{ cDefine('O_NOFOLLOW') }}}, c.O_NOFOLLOW],
        [{{{ cDefine('O_DSYNC') }}}, c.O_DSYNC],
      ];
      var out = 0;
      for (var i = 0; i < map.length; i++) {
        if ((flags & map[i][0]) === map[i][0] && map[i][1] !== undefined) out |= map[i][1];
      }
      return out;
    },
    // A wait of a millisecond, for a pipe or FIFO that cannot take or give bytes yet: the
    // descriptor may be non-blocking, which Node cannot undo.
    pause: function() {
      if (!KWO_FILES.cell) KWO_FILES.cell = new Int32Array(new SharedArrayBuffer(4));
      Atomics.wait(KWO_FILES.cell, 0, 0, 1);
    },
    // One read or write at the stream's place: its own position for a file that seeks, the
    // descriptor's for anything else (and for a file that will not seek, once it says so).
    transfer: function(stream, write, buffer, offset, length, position) {
      var fs = require('fs');
      var seeking = typeof position == 'number';
      for (;;) {
        if (stream.closed) throw new FS.ErrnoError({{{ cDefine('EBADF') }}});
        var at = seeking ? position : (stream.seekable ? stream.shared.position : null);
        if (write && !seeking && (stream.flags & {{{ cDefine('O_APPEND') }}})) at = null;
        try {
          var n = write ? fs.writeSync(stream.nfd, buffer, offset, length, at)
                        : fs.readSync(stream.nfd, buffer, offset, length, at);
        } catch (e) {
          if (e.code === 'EAGAIN') { KWO_FILES.pause(); continue; }
          if (e.code === 'ESPIPE' && at !== null && !seeking) { stream.seekable = false; continue; }
          if (e.code === 'EINTR') continue;
          throw e;
        }
        if (!seeking && stream.seekable && at !== null) stream.shared.position += n;
        return n;
      }
    },
    // Opens the file by its whole name, with every flag given; a file that seeks is read and
    // written at the stream's position, anything else where its descriptor stands.
    open: function(path, flags, mode) {
      var fs = require('fs');
      var nfd = KWO_FILES.call(function() { return fs.openSync(path, KWO_FILES.flags(flags), mode); });
      var st;
      try {
        st = fs.fstatSync(nfd);
      } catch (e) {
        fs.closeSync(nfd);
        throw new FS.ErrnoError(ERRNO_CODES[e.code] || {{{ cDefine('EIO') }}});
      }
      var node = { id: st.ino, mode: st.mode, node_ops: NODERAWFS, path: path };
      var stream = KWO_FILES.bind({ nfd: nfd, path: path, flags: flags, node: node,
                                    seekable: st.isFile() }, { count: 1, position: 0 });
      stream.fd = FS.nextfd(nfd);
      FS.streams[stream.fd] = stream;
      return stream.fd;
    },
    // A stream's position is its open file's, shared with its duplicates.
    bind: function(stream, shared) {
      stream.shared = shared;
      Object.defineProperty(stream, 'position', {
        get: function() { return this.shared.position; },
        set: function(value) { this.shared.position = value; },
        enumerable: true, configurable: true,
      });
      return stream;
    },
    // A read or write of the buffers of an iovec array, the count done into pnum. Streams that are
    // not Node's own go the runtime's way.
    vectored: function(fd, write, iov, iovcnt, pnum) {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (stream.nfd === undefined || stream.stream_ops) {
        var num = write ? SYSCALLS.doWritev(stream, iov, iovcnt) : SYSCALLS.doReadv(stream, iov, iovcnt);
        {{{ makeSetValue('pnum', 0, 'num', 'i32') }}};
        return 0;
      }
      KWO_FILES.adopt(stream);
      var done = 0;
      for (var i = 0; i < iovcnt; i++) {
        var ptr = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_base, 'i32') }}};
        var len = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_len, 'i32') }}};
        iov += {{{ C_STRUCTS.iovec.__size__ }}};
        if (len === 0) continue;
        var n;
        try {
          n = KWO_FILES.call(function() { return KWO_FILES.transfer(stream, write, HEAPU8, ptr, len); });
        } catch (e) {
          // What was done before the failure counts; the failure shows at the next call.
          if (done > 0) break;
          throw e;
        }
        done += n;
        if (n < len) break;
      }
      {{{ makeSetValue('pnum', 0, 'done', 'i32') }}};
      return 0;
    },
    // The standard streams come as Node's descriptors 0 to 2, read and written where they stand.
    adopt: function(stream) {
      if (stream.shared) return stream;
      KWO_FILES.bind(stream, { count: 1, position: stream.position || 0 });
      stream.closed = stream.nfd <= 2 && KWO_FILES.closedAtStart(stream.nfd);
      return stream;
    },
    // Node gives a standard stream that was closed when it started the null device, opened for
    // reading and writing; the native runner finds it closed and writes nothing into it. That
    // null device is taken as closed (a shell opens one for writing or reading alone).
    closedAtStart: function(nfd) {
      var fs = require('fs');
      try {
        var st = fs.fstatSync(nfd);
        if (!st.isCharacterDevice() || st.rdev !== fs.statSync('/dev/null').rdev) return false;
        var info = fs.readFileSync('/proc/self/fdinfo/' + nfd, 'latin1');
        var flags = /flags:\s*([0-7]+)/.exec(info);
        return flags !== null && (parseInt(flags[1], 8) & 3) === 2;
      } catch (e) {
        return false;
      }
    },
  },

  __syscall_open__deps: ['$KWO_FILES'],
  __syscall_open: function(path, flags, varargs) {
    var mode = varargs ? SYSCALLS.get() : 0;
    return KWO_FILES.open(SYSCALLS.getStr(path), flags, mode);
  },

  __syscall_openat__deps: ['$KWO_FILES'],
  __syscall_openat: function(dirfd, path, flags, varargs) {
    var mode = varargs ? SYSCALLS.get() : 0;
    return KWO_FILES.open(SYSCALLS.calculateAt(dirfd, SYSCALLS.getStr(path)), flags, mode);
  },

  __syscall_fstat64__deps: ['$KWO_FILES'],
  __syscall_fstat64: function(fd, buf) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    if (stream.nfd === undefined || stream.stream_ops) return SYSCALLS.doStat(FS.stat, stream.path, buf);
    var st = KWO_FILES.call(function() { return require('fs').fstatSync(stream.nfd); });
    return SYSCALLS.doStat(function() { return st; }, stream.path, buf);
  },

  $kwo_fcntl_before: LibraryManager.library['__syscall_fcntl64'],
  $kwo_fcntl_before__deps: LibraryManager.library['__syscall_fcntl64__deps'] || [],
  __syscall_fcntl64__deps: ['$KWO_FILES', '$kwo_fcntl_before'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    if ((cmd === {{{ cDefine('F_DUPFD') }}} || cmd === 1030 /* F_DUPFD_CLOEXEC */) &&
        stream.nfd !== undefined && !stream.stream_ops) {
      // A duplicate is the same open file: its descriptor and its position.
      var lowest = SYSCALLS.get();
      if (lowest < 0) return -{{{ cDefine('EINVAL') }}};
      KWO_FILES.adopt(stream);
      var copy = KWO_FILES.bind({ nfd: stream.nfd, path: stream.path, flags: stream.flags,
                                  node: stream.node, seekable: stream.seekable, tty: stream.tty },
                                stream.shared);
      copy.fd = FS.nextfd(lowest);
      stream.shared.count++;
      FS.streams[copy.fd] = copy;
      return copy.fd;
    }
    return kwo_fcntl_before(fd, cmd, varargs);
  },

  fd_close__deps: ['$KWO_FILES'],
  fd_close: function(fd) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    if (stream.nfd === undefined || stream.stream_ops) {
      FS.close(stream);
      return 0;
    }
    KWO_FILES.adopt(stream);
    FS.closeStream(fd);
    // The file is closed with its last descriptor, and its failure there is the close's.
    if (--stream.shared.count > 0) return 0;
    KWO_FILES.call(function() { require('fs').closeSync(stream.nfd); });
    return 0;
  },

  fd_sync__deps: ['$KWO_FILES'],
  fd_sync: function(fd) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    if (stream.nfd === undefined || stream.stream_ops) return 0;
    KWO_FILES.call(function() { require('fs').fsyncSync(stream.nfd); });
    return 0;
  },

  fd_write__deps: ['$KWO_FILES'],
  fd_write: function(fd, iov, iovcnt, pnum) {
    return KWO_FILES.vectored(fd, true, iov, iovcnt, pnum);
  },

  fd_read__deps: ['$KWO_FILES'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    return KWO_FILES.vectored(fd, false, iov, iovcnt, pnum);
  },
};

for (var x in KwoNodeFiles) {
  if (x[0] !== '$' && !isJsLibraryConfigIdentifier(x)) {
    wrapSyscallFunction(x, KwoNodeFiles, x.startsWith('fd_'));
  }
}
mergeInto(LibraryManager.library, KwoNodeFiles);
