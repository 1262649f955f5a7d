"""The independent clients, each behind the same few calls, so that one table
of cases runs over every client and transport:

    query(text) -> str     write(text)     read() -> str
    write_block(header, data)              query_block(text) -> bytes
    read_times_out()       raises AssertionError unless a read with nothing
                           pending ends in the client's own time-out
"""
import subprocess

import pyvisa
from pyvisa import constants, errors

# Long enough for a 1 MiB block under the sanitizers; a read that is meant
# to find nothing uses SHORT_TIMEOUT_MS.
TIMEOUT_MS = 60000
SHORT_TIMEOUT_MS = 500


class NotSupported(Exception):
    """The client has no way to do this."""


class PyvisaClient:
    """pyvisa with its pure-Python backend (pyvisa-py; serial lines through
    python3-serial)."""

    manager = None

    def __init__(self, resource):
        if PyvisaClient.manager is None:
            PyvisaClient.manager = pyvisa.ResourceManager("@py")
        self.instrument = self.manager.open_resource(resource, read_termination="\n",
                                                     write_termination="\n", timeout=TIMEOUT_MS)

    def close(self):
        self.instrument.close()

    def query(self, text):
        return self.instrument.query(text)

    def write(self, text):
        self.instrument.write(text)

    def read(self):
        return self.instrument.read()

    def write_block(self, header, data):
        self.instrument.write_binary_values(header + " ", data, datatype="B")

    def query_block(self, text):
        return self.instrument.query_binary_values(text, datatype="B", container=bytes)

    def read_times_out(self):
        self.instrument.timeout = SHORT_TIMEOUT_MS
        try:
            self.instrument.read()
        except errors.VisaIOError as error:
            if error.error_code != constants.StatusCode.error_timeout:
                raise AssertionError("the read failed with %s, not a time-out" % error)
            return
        finally:
            self.instrument.timeout = TIMEOUT_MS
        raise AssertionError("a read with nothing pending returned")


class LxiClient:
    """`lxi scpi`, one command per run: it reads an answer when the command
    holds a '?'. Its command is an argument, so it cannot carry a block of
    any byte, nor a large one."""

    def __init__(self, port=None):
        # port: the raw socket; None: VXI-11 through the portmapper.
        self.options = ["-a", "127.0.0.1"] + (["-r", "-p", str(port)] if port else [])

    def close(self):
        pass

    def _run(self, text, seconds=TIMEOUT_MS // 1000, hexadecimal=False):
        command = ["lxi", "scpi"] + self.options + ["-t", str(seconds)]
        command += ["-x"] if hexadecimal else []
        return subprocess.run(command + [text], capture_output=True, text=True,
                              timeout=seconds + 30)

    def _answer(self, text, hexadecimal=False):
        done = self._run(text, hexadecimal=hexadecimal)
        if done.returncode != 0:
            raise AssertionError("lxi scpi %r failed (%d): %s" % (text, done.returncode, done.stderr))
        return done.stdout

    def query(self, text):
        return self._answer(text).rstrip("\n")

    def write(self, text):
        if "?" in text:
            raise NotSupported("lxi reads after any command with a '?'")
        self._answer(text)

    def read(self):
        raise NotSupported("lxi reads only right after its own command")

    def write_block(self, header, data):
        raise NotSupported("lxi's command is one argument: no NUL bytes, at most 128 KiB")

    def query_block(self, text):
        # -x prints every byte received as 0xNN, the block's header and LF too.
        answer = bytes(int(item, 16) for item in self._answer(text, hexadecimal=True).split())
        length_digits = int(answer[1:2])
        start = 2 + length_digits
        length = int(answer[2:start])
        if answer[:1] != b"#" or answer[start + length:] != b"\n":
            raise AssertionError("not one definite-length block and LF: %r" % answer[:64])
        return answer[start:start + length]

    def read_times_out(self):
        # lxi reads only after a query: one that is answered by an error
        # (-113, Undefined header) leaves nothing to read.
        done = self._run("NO:SUCH:QUERY?", seconds=1)
        if done.returncode == 0 or "timeout" not in done.stderr.lower():
            raise AssertionError("lxi did not time out (%d): %r %r"
                                 % (done.returncode, done.stdout, done.stderr))
