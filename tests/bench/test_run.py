"""run.py judges each row from the RESULT lines the programs print."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "bench",
                   "run.py")

# The throughput of an equal-work baseline, in the same rounds.
UPLOAD = "RESULT name=upload_throughput value=900 unit=MiB/s baseline=1000 "


def program(folder, name, body):
    path = os.path.join(folder, "bench", name)
    with open(path, "w") as script:
        script.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class RunTable(unittest.TestCase):
    def run_table(self, body, *extra):
        with tempfile.TemporaryDirectory() as build:
            os.mkdir(os.path.join(build, "bench"))
            program(build, "bench_upload", body)
            done = subprocess.run([sys.executable, RUN, "--build", build, "--only",
                                   "bench_upload", *extra], capture_output=True, text=True)
        row = [line for line in done.stdout.splitlines() if line.startswith("Upload")]
        self.assertEqual(len(row), 1, done.stdout)
        return done.returncode, row[0]

    def test_rows(self):
        cases = [
            ("met", "echo '" + UPLOAD + "ratio=0.9 ratio_min=0.85 ratio_max=0.95 rounds=7 "
             "target=ratio>=0.8 equal_work=1'", 0, "yes"),
            ("missed", "echo '" + UPLOAD + "ratio=0.7 ratio_min=0.6 ratio_max=0.8 rounds=7 "
             "target=ratio>=0.8 equal_work=1'", 1, "NO"),
            ("a known row without its target", "echo '" + UPLOAD +
             "ratio=0.9 ratio_min=0.85 ratio_max=0.95 rounds=7'", 1, "NO: no target"),
            ("a baseline that lost every round", "echo '" + UPLOAD +
             "ratio=1.4 ratio_min=1.2 ratio_max=1.6 rounds=7 target=ratio>=0.8 equal_work=1'",
             1, "NO: baseline lost"),
            ("a baseline that lost within its noise", "echo '" + UPLOAD +
             "ratio=1.1 ratio_min=0.9 ratio_max=1.3 rounds=7 target=ratio>=0.8 equal_work=1'",
             0, "yes"),
            ("a lower-is-better baseline that lost every round", "echo '" + UPLOAD +
             "ratio=0.5 ratio_min=0.4 ratio_max=0.6 rounds=7 target=ratio<=1.2 equal_work=1'",
             1, "NO: baseline lost"),
            ("a program that failed", "echo '" + UPLOAD +
             "ratio=0.9 ratio_min=0.85 ratio_max=0.95 rounds=7 target=ratio>=0.8'; exit 3",
             1, "exit 3"),
        ]
        for name, body, code, met in cases:
            with self.subTest(name):
                returned, row = self.run_table(body)
                self.assertEqual(returned, code, row)
                self.assertTrue(row.rstrip().endswith(met), row)

    def test_a_program_that_hangs_is_killed_with_its_children_and_fails_its_row(self):
        returned, row = self.run_table("echo '" + UPLOAD + "target=ratio>=0.8'; sleep 600; echo",
                                       "--timeout", "2")
        self.assertEqual(returned, 1)
        self.assertIn("timed out", row)


if __name__ == "__main__":
    unittest.main()
