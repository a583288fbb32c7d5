"""The replay driver's input and output when they fail: a read error or a write error is a
message and status 2, never a quiet success; a line's length is bounded, however long the input.
"""

import os
import signal
import subprocess
import tempfile
import threading
import unittest

TRACE = os.environ["VANDREL_TRACE_EXE"]
DEADLINE = 120  # seconds; generous on purpose
SCRIPT = b"rnd 0.5 0.5 0.25 0.25\nload\ntick 100\n"
MAX_LINE = 1 << 20


def run(stdin=subprocess.PIPE, stdout=subprocess.PIPE, data=b"", **kwargs):
    process = subprocess.Popen([TRACE], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                               **kwargs)
    out, err = process.communicate(data if stdin == subprocess.PIPE else None, timeout=DEADLINE)
    return process.returncode, out, err.decode()


class Streams(unittest.TestCase):
    def test_failed_reads_and_writes(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        script = os.path.join(directory.name, "script.trace")
        with open(script, "wb") as f:
            f.write(SCRIPT)
        cases = [  # (what, stdin, stdout, message)
            ("a directory as input", directory.name, None,
             "vandrel-trace: cannot read the input: Is a directory\n"),
            ("a full disk as output", script, "/dev/full",
             "vandrel-trace: cannot write the output: No space left on device\n"),
            ("a closed output", script, "closed",
             "vandrel-trace: cannot write the output: Bad file descriptor\n"),
        ]
        for what, stdin_path, stdout_path, message in cases:
            with self.subTest(what):
                stdin = os.open(stdin_path, os.O_RDONLY)
                try:
                    if stdout_path == "closed":
                        # The child closes its own standard output before it starts.
                        status, _, err = run(stdin=stdin, stdout=None,
                                             preexec_fn=lambda: os.close(1))
                    elif stdout_path:
                        with open(stdout_path, "wb") as stdout:
                            status, _, err = run(stdin=stdin, stdout=stdout)
                    else:
                        status, _, err = run(stdin=stdin)
                finally:
                    os.close(stdin)
                self.assertEqual((status, err), (2, message))

    def test_closed_pipe_ends_quietly(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            status, _, err = run(stdout=write_end, data=SCRIPT)
        finally:
            os.close(write_end)
        self.assertEqual((status, err), (-signal.SIGPIPE, ""))


class LineLength(unittest.TestCase):
    def test_cap(self):
        comment = b"#" + b" " * (MAX_LINE - 1)
        cases = [  # (what, input, status, stdout, stderr)
            ("a line of exactly the cap", b"state\n" + comment + b"\nstate\n", 0,
             b"0 0 0 0 0 0 0 0 0 0 0 0 0 -\n" * 2, ""),
            ("one byte more", b"state\n" + comment + b" \nstate\n", 2,
             b"0 0 0 0 0 0 0 0 0 0 0 0 0 -\n", "line 2: line too long\n"),
            ("a long last line without its end", b"state\n" + comment + b"  ", 2,
             b"0 0 0 0 0 0 0 0 0 0 0 0 0 -\n", "line 2: line too long\n"),
        ]
        for what, data, status, out, err in cases:
            with self.subTest(what):
                self.assertEqual(run(data=data), (status, out, err))

    def test_endless_line_is_refused_without_reading_it(self):
        """A 1 GiB rnd line: the driver stops after the cap instead of holding it in memory."""
        process = subprocess.Popen([TRACE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        chunk = b"0.5 " * (1 << 16)
        sent = 0
        result = {}

        def read_output():
            result["out"], result["err"] = process.stdout.read(), process.stderr.read()

        reader = threading.Thread(target=read_output)
        reader.start()
        try:
            process.stdin.write(b"rnd ")
            while sent < (1 << 30):
                process.stdin.write(chunk)
                sent += len(chunk)
        except BrokenPipeError:
            pass
        finally:
            try:
                process.stdin.close()
            except BrokenPipeError:
                pass
        reader.join(DEADLINE)
        process.stdout.close()
        process.stderr.close()
        self.assertEqual(process.wait(DEADLINE), 2)
        self.assertEqual(result["err"], b"line 1: line too long\n")
        self.assertLess(sent, 1 << 30, "the driver read the whole line")


if __name__ == "__main__":
    unittest.main()
