"""Each independent client over each transport it has, through one table of
cases: identity, a message of several commands, errors, *OPC?, READ?, a
1 MiB block both ways, and a read with nothing pending."""
import random
import unittest

from clients import LxiClient, NotSupported, PyvisaClient
from instrument_server import IDENTITY, ONE_MIB, InstrumentServer, Portmapper

IDENTITY_ANSWER = "^%s$" % IDENTITY
SCPI_NUMBER = r"[+-]?(\d+(\.\d*)?|\.\d+)(E[+-]?\d+)?"

PORTMAPPER = Portmapper()


def setUpModule():
    PORTMAPPER.ensure()


def tearDownModule():
    PORTMAPPER.release()


# The server's option for each transport.
TRANSPORTS = {"socket": "--socket=0", "vxi11": "--vxi11=0", "serial": "--serial"}

# client, transport, how the client reaches the server.
CLIENTS = [
    ("Pyvisa", "socket", lambda server: PyvisaClient("TCPIP::127.0.0.1::%d::SOCKET" % server.socket_port)),
    ("Pyvisa", "vxi11", lambda server: PyvisaClient("TCPIP::127.0.0.1::inst0::INSTR")),
    ("Pyvisa", "serial", lambda server: PyvisaClient("ASRL%s::INSTR" % server.serial_path)),
    ("Lxi", "socket", lambda server: LxiClient(server.socket_port)),
    ("Lxi", "vxi11", lambda server: LxiClient()),
]


class ClientCases:
    transport = None
    connect = None

    @classmethod
    def setUpClass(cls):
        # Over VXI-11 the server sees each read the client makes: a read that
        # times out queues -420, a message that leaves an answer unread -410.
        # A raw socket or a serial line keeps every answer for a later read.
        cls.vxi11 = cls.transport == "vxi11"
        if cls.vxi11 and PORTMAPPER.missing:
            raise AssertionError(PORTMAPPER.missing)
        cls.server = InstrumentServer(TRANSPORTS[cls.transport]).start()
        if cls.vxi11 and cls.server.vxi11_portmapper != "registered":
            cls.server.stop()
            raise AssertionError("the server is not registered with the portmapper: %r. %s"
                                 % (cls.server.lines, Portmapper.HOW_TO))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.client = type(self).connect(self.server)
        self.addCleanup(self.client.close)

    def error_codes(self):
        """Reads the error queue empty."""
        codes = []
        for _ in range(32):
            answer = self.client.query("SYST:ERR?")
            code = int(answer.split(",", 1)[0])
            if code == 0:
                return codes
            codes.append(code)
        self.fail("the error queue does not run empty: %r" % codes)

    def test_identity(self):
        self.assertRegex(self.client.query("*IDN?"), IDENTITY_ANSWER)

    def test_message_of_several_commands_answers_each_query_joined_by_semicolons(self):
        frequency, identity = self.client.query("SENS:FREQ 2e9;SENS:FREQ?;*IDN?").split(";")
        self.assertRegex(frequency, "^%s$" % SCPI_NUMBER)
        self.assertEqual(float(frequency), 2e9)
        self.assertRegex(identity, IDENTITY_ANSWER)

    def test_bad_command_is_queued_as_undefined_header(self):
        self.client.write("*CLS")
        self.client.write("NO:SUCH:COMMAND")
        self.assertRegex(self.client.query("SYST:ERR?"), r'^-113,"')

    def test_operation_complete_after_a_measurement(self):
        self.client.write("INIT:IMM")
        self.assertEqual(self.client.query("*OPC?"), "1")

    def test_read_measures_once_and_fetch_answers_that_result_again(self):
        answers = self.client.query("READ?;*OPC?").split(";")
        self.assertEqual(answers[1:], ["1"])
        latest = self.client.query("READ?")
        for answer in (answers[0], latest):
            values = answer.split(",")
            self.assertEqual(len(values), 3, answer)
            for value in values:
                self.assertRegex(value, "^%s$" % SCPI_NUMBER)
            self.assertGreater(float(values[0]), 0)
        # FETCh? answers that latest result again, without measuring.
        self.assertEqual(self.client.query("FETC?"), latest)

    def test_block_written_reads_back_byte_for_byte(self):
        data = random.Random(417).randbytes(ONE_MIB)
        try:
            self.client.write_block("CAL:DATA", data)
        except NotSupported:
            # The sensor's own block, as a fresh sensor holds it.
            data = self.client.query_block("CAL:DATA?")
            self.assertEqual((len(data), data[:8]), (64, b"VRXCAL01"))
            return
        self.assertEqual(int(self.client.query("CAL:DATA:LENG?")), ONE_MIB)
        self.assertTrue(self.client.query_block("CAL:DATA?") == data, "the block read back differs")

    def test_block_over_one_mib_is_too_much_data(self):
        self.client.write("*CLS")
        try:
            self.client.write_block("CAL:DATA", bytes(ONE_MIB + 1))
        except NotSupported as reason:
            self.skipTest(str(reason))
        self.assertEqual(self.error_codes(), [-223])

    def test_read_with_nothing_pending_times_out_and_the_server_goes_on(self):
        self.client.write("*CLS")
        self.client.read_times_out()
        self.assertRegex(self.client.query("*IDN?"), IDENTITY_ANSWER)
        self.assertEqual(-420 in self.error_codes(), self.vxi11)

    def test_a_message_while_an_answer_is_unread(self):
        # The server queues its own errors at once, ahead of commands still
        # under way: the *CLS must be done before the -410 can come.
        self.assertEqual(self.client.query("*CLS;*OPC?"), "1")
        try:
            self.client.write("*IDN?")
        except NotSupported as reason:
            self.skipTest(str(reason))
        self.client.write("*OPC?")
        if self.vxi11:
            self.assertEqual(self.client.read(), "1")
            self.assertEqual(self.error_codes(), [-410])
        else:
            self.assertRegex(self.client.read(), IDENTITY_ANSWER)
            self.assertEqual(self.client.read(), "1")
            self.assertEqual(self.error_codes(), [])


for _client, _transport, _connect in CLIENTS:
    _name = "%s%sTest" % (_client, _transport.capitalize())
    globals()[_name] = type(_name, (ClientCases, unittest.TestCase),
                            {"transport": _transport, "connect": staticmethod(_connect)})
del _client, _transport, _connect, _name
