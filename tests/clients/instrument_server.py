"""The server under test, started as a user would, and the portmapper that
its VXI-11 clients find it through.

The paths of the built programs come from the environment (set by ctest):
VRX_INSTRUMENT (orvvrx-instrument) and VRX_SIMCTL (orvvrx-simctl).
"""
import os
import re
import selectors
import shutil
import signal
import subprocess
import tempfile
import time

# What the simulated sensor answers to *IDN?.
IDENTITY = r"Orvelan,VRX-100,100417,[0-9.]+"
ONE_MIB = 1 << 20

STARTUP_SECONDS = 60
STOP_SECONDS = 30

# A quick sensor: the tests wait for answers, not for the simulated latencies.
QUICK_SENSOR = {
    "ORVVRX_SIM_ACK_LATENCY": "0..1",
    "ORVVRX_SIM_OPEN_DELAY": "0",
    "ORVVRX_SIM_TRANSFER_RATE": "1073741824",
}


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError("%s must name the built program (ctest sets it), not %r" % (variable, path))
    return path


class GaveUp(AssertionError):
    pass


def wait_until(condition, seconds, what):
    """Polls condition until it holds; GaveUp after seconds."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise GaveUp("gave up waiting for " + what)
        time.sleep(0.05)


class InstrumentServer:
    """orvvrx-instrument with the given options; the lines it printed before
    `ready` are parsed into socket_port, vxi11_port, vxi11_portmapper and
    serial_path."""

    def __init__(self, *options):
        self.options = list(options)
        self.folder = tempfile.mkdtemp(prefix="vrx-clients-")
        self.control = os.path.join(self.folder, "control")
        self.lines = []
        self.socket_port = None
        self.vxi11_port = None
        self.vxi11_portmapper = None
        self.serial_path = None
        self.process = None

    def start(self):
        env = dict(os.environ, ORVVRX_SIM_CONTROL=self.control, **QUICK_SENSOR)
        self.process = subprocess.Popen([program("VRX_INSTRUMENT")] + self.options, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            self._read_until_ready()
        except BaseException:
            self.process.kill()
            self.process.wait()
            self._forget()
            raise
        return self

    def _read_until_ready(self):
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + STARTUP_SECONDS
        pending = b""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("orvvrx-instrument printed no 'ready' within %d s: %r"
                                     % (STARTUP_SECONDS, self.lines))
            if not selector.select(left):
                continue
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError("orvvrx-instrument ended before 'ready' (exit %s): %r"
                                     % (self.process.wait(), self.lines))
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                line = line.decode()
                if line == "ready":
                    selector.close()
                    return
                self.lines.append(line)
                self._parse(line)

    def _parse(self, line):
        match = re.fullmatch(r"socket TCPIP::[0-9.]+::(\d+)::SOCKET", line)
        if match:
            self.socket_port = int(match.group(1))
        match = re.fullmatch(r"vxi11 TCPIP::[0-9.]+::inst0::INSTR port (\d+) portmapper (.*)", line)
        if match:
            self.vxi11_port = int(match.group(1))
            self.vxi11_portmapper = match.group(2)
        match = re.fullmatch(r"serial ASRL(\S+)::INSTR( link .*)?", line)
        if match:
            self.serial_path = match.group(1)

    def check_running(self):
        if self.process.poll() is not None:
            raise AssertionError("orvvrx-instrument ended (exit %s)" % self.process.returncode)

    def simctl(self, *request):
        return subprocess.run([program("VRX_SIMCTL"), "--socket", self.control] + list(request),
                              capture_output=True, text=True, timeout=30, check=True).stdout

    def stop(self):
        """SIGTERM; the server must end cleanly (exit 0) in time. Once."""
        if self.process is None:
            return
        try:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
            status = self.process.wait(STOP_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("orvvrx-instrument did not end within %d s of SIGTERM"
                                 % STOP_SECONDS)
        finally:
            self._forget()
        if status != 0:
            raise AssertionError("orvvrx-instrument ended with %s after SIGTERM" % status)

    def _forget(self):
        self.process.stdout.close()
        self.process = None
        shutil.rmtree(self.folder, ignore_errors=True)


def portmapper_answers():
    return subprocess.run(["rpcinfo", "-p", "127.0.0.1"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=30).returncode == 0


class Portmapper:
    """Makes sure a portmapper answers on 127.0.0.1:111 for the run: the one
    running, else Debian's rpcbind started here (as root, as in CI) and
    stopped afterwards. `missing` tells why there is none."""

    HOW_TO = ("VXI-11 clients find the server through the portmapper, and none answers "
              "on 127.0.0.1:111. Start Debian's rpcbind as root (`sudo rpcbind`, or "
              "`sudo systemctl start rpcbind`) and run the tests again.")

    def __init__(self):
        self.process = None
        self.missing = None

    def ensure(self):
        if portmapper_answers():
            return
        rpcbind = shutil.which("rpcbind") or shutil.which("rpcbind", path="/usr/sbin:/sbin")
        if os.geteuid() != 0 or not rpcbind:
            self.missing = self.HOW_TO + (" (not root)" if rpcbind else " (rpcbind is not installed)")
            return
        self.process = subprocess.Popen([rpcbind, "-f"])
        try:
            wait_until(portmapper_answers, 20, "rpcbind to answer")
        except GaveUp:
            self.release()
            self.missing = self.HOW_TO + " (rpcbind -f started here did not answer)"

    def release(self):
        if self.process:
            self.process.terminate()
            self.process.wait(STOP_SECONDS)
            self.process = None
