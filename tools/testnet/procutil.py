"""Running a tool until its standard input closes or it is told to stop."""

import json
import os
import signal
import sys
import threading


def print_json(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def wait_for_end(watch_stdin=True):
    """Blocks until stdin reaches its end (when watched), SIGTERM or SIGINT."""
    done = threading.Event()

    def on_signal(_signum, _frame):
        done.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    if watch_stdin:
        def watch():
            try:
                while os.read(sys.stdin.fileno(), 4096):
                    pass
            except OSError:
                pass
            done.set()
        threading.Thread(target=watch, daemon=True).start()
    while not done.wait(0.5):
        pass
