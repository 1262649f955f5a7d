"""Clients that misbehave on the raw socket and the serial line: after each,
the server goes on and a fresh client gets *IDN?. Only one client owns the
sensor at a time, so "the server goes on" means: it notices the bad client
is gone, or still answers SIGTERM while that client hangs on."""
import re
import signal
import unittest

from instrument_server import IDENTITY, ONE_MIB, GaveUp, InstrumentServer, wait_until
from lines import Line

IDENTITY_LINE = "^%s\n$" % IDENTITY
MANY = 64


def garbage(line):
    line.send(bytes(range(256)) * 64 + b"\n")


def silent(line):
    pass


def stops_reading(line):
    """A 1 MiB block, then as many queries for it as the server takes,
    none of their answers read."""
    line.send(b"CAL:DATA #7%d" % ONE_MIB + b"\xa5" * ONE_MIB + b"\n")
    line.fill(b"CAL:DATA?\n" * MANY)


def huge_block_then_gone(line):
    # Hundreds of megabytes declared, a few sent.
    line.fill(b"CAL:DATA #9300000000" + b"\0" * (4 * ONE_MIB))


def gone_mid_message(line):
    line.send(b"SENS:FREQ 2e")


FAULTS = [garbage, silent, stops_reading, huge_block_then_gone, gone_mid_message]
TRANSPORTS = {"socket": Line.socket, "serial": Line.serial}


def fresh_identity(server, open_line):
    """What a fresh client gets for *IDN?, once the server has let the last
    one go (a client that comes before that is turned away)."""
    answers = []

    def answered():
        server.check_running()
        try:
            line = open_line(server)
        except OSError as error:
            answers.append(str(error))
            return False
        try:
            answers.append(line.query("*IDN?", seconds=2))
        except OSError as error:  # turned away while writing
            answers.append(str(error))
        finally:
            line.close()
        return answers[-1].startswith("Orvelan,")

    try:
        wait_until(answered, 30, "a fresh client's *IDN?")
    except GaveUp:
        pass
    return answers[-1]


class FaultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = InstrumentServer("--socket=0", "--serial").start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_a_fresh_client_is_served_after_each_bad_one(self):
        for transport, open_line in TRANSPORTS.items():
            for fault in FAULTS:
                with self.subTest(transport=transport, fault=fault.__name__):
                    line = open_line(self.server)
                    try:
                        fault(line)
                    finally:
                        line.close()
                    self.assertRegex(fresh_identity(self.server, open_line), IDENTITY_LINE)

    def test_the_server_holds_its_sensor_open_through_the_library(self):
        self.assertRegex(self.server.simctl("list"),
                         r"USB0::0x5652::0x0142::100417::INSTR flag=1 session=0x[0-9a-f]+")

    def test_a_second_socket_client_gets_an_error_line_and_is_closed(self):
        self.assertRegex(fresh_identity(self.server, Line.socket), IDENTITY_LINE)
        owner = Line.socket(self.server)
        self.addCleanup(owner.close)
        self.assertRegex(owner.query("*IDN?"), IDENTITY_LINE)
        second = Line.socket(self.server)
        self.addCleanup(second.close)
        # The sensor is claimed by a client's first byte, so the second is
        # turned away once it speaks.
        second.send(b"*IDN?\n")
        self.assertRegex(second.readline(), rb'^-\d+,"[^"\n]+"\n$')
        self.assertEqual(second.readline(), b"", "the second connection stays open")
        self.assertRegex(owner.query("*IDN?"), IDENTITY_LINE)


class StuckClientTest(unittest.TestCase):
    def test_sigterm_ends_the_server_while_a_client_stops_reading(self):
        for transport, open_line in TRANSPORTS.items():
            with self.subTest(transport=transport):
                server = InstrumentServer("--socket=0", "--serial").start()
                self.addCleanup(server.stop)
                line = open_line(server)
                self.addCleanup(line.close)
                stops_reading(line)
                server.stop()

    def test_a_serial_client_gone_while_the_server_was_busy_is_let_go(self):
        """A close and an open that both come while the server cannot look
        hang the line up too briefly for a poll to see. The next client gets
        what the line held already, as on any serial line, but not the rest
        of the last client's answers."""
        server = InstrumentServer("--serial").start()
        self.addCleanup(server.stop)
        line = Line.serial(server)
        line.send(b"CAL:DATA #7%d" % ONE_MIB + b"\xa5" * ONE_MIB + b"\n")
        line.send(b"CAL:DATA?\n")
        # Its answer is under way, most of it still to come.
        self.assertTrue(line.read(64).startswith(b"#7%d" % ONE_MIB))
        server.process.send_signal(signal.SIGSTOP)
        try:
            line.close()
            fresh = Line.serial(server)
        finally:
            server.process.send_signal(signal.SIGCONT)
        self.addCleanup(fresh.close)
        # The bytes left over run on into its answer's line.
        answer = fresh.query("*IDN?")
        identity = re.search(IDENTITY + "\n$", answer)
        self.assertIsNotNone(identity, answer[-200:])
        self.assertLess(identity.start(), ONE_MIB // 2)


if __name__ == "__main__":
    unittest.main()
