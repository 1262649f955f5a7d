"""Plain byte lines to the server, for clients that misbehave: a TCP socket
to the raw port, or the serial pseudo-terminal. Both are file descriptors,
read and written alike with a deadline on every wait."""
import os
import select
import socket
import time
import tty

WAIT_SECONDS = 30


class Line:
    def __init__(self, handle):
        self.handle = handle
        self.fd = handle.fileno()
        os.set_blocking(self.fd, False)

    @classmethod
    def socket(cls, server):
        return cls(socket.create_connection(("127.0.0.1", server.socket_port), timeout=WAIT_SECONDS))

    @classmethod
    def serial(cls, server):
        fd = os.open(server.serial_path, os.O_RDWR | os.O_NOCTTY)
        # Raw, and a read waits for one byte at least (VMIN 1), so that a
        # read of 0 bytes means the end, as on a socket.
        tty.setraw(fd)
        return cls(os.fdopen(fd, "r+b", buffering=0))

    def close(self):
        if self.handle:
            self.handle.close()
            self.handle = None

    def _wait(self, writing, deadline):
        left = deadline - time.monotonic()
        ready = select.select([], [self.fd], [], max(left, 0)) if writing else \
            select.select([self.fd], [], [], max(left, 0))
        return bool(ready[1] if writing else ready[0])

    def send(self, data):
        """All of data, or AssertionError when the server stops taking it."""
        if not self.fill(data, WAIT_SECONDS):
            raise AssertionError("the server took %d of %d bytes" % (self.sent, len(data)))

    def fill(self, data, seconds=0):
        """Writes data until the server stops taking it for seconds: True when
        all was taken; self.sent counts the bytes."""
        view = memoryview(data)
        self.sent = 0
        while self.sent < len(view):
            try:
                self.sent += os.write(self.fd, view[self.sent:])
            except BlockingIOError:
                if not self._wait(True, time.monotonic() + seconds):
                    return False
        return True

    def read(self, size, seconds=WAIT_SECONDS):
        """Up to size bytes, as soon as any came; b"" when seconds passed."""
        if not self._wait(False, time.monotonic() + seconds):
            return b""
        return os.read(self.fd, size)

    def readline(self, seconds=WAIT_SECONDS):
        """Bytes up to and with LF; less at end of file or when seconds passed."""
        deadline = time.monotonic() + seconds
        line = b""
        # Bytes that keep coming do not stretch the wait.
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            try:
                chunk = os.read(self.fd, 1)
            except BlockingIOError:
                if self._wait(False, deadline):
                    continue
                break
            except OSError:  # a pseudo-terminal whose other end went away
                break
            if not chunk:
                break
            line += chunk
        return line

    def query(self, text, seconds=WAIT_SECONDS):
        self.send(text.encode() + b"\n")
        return self.readline(seconds).decode(errors="replace")
