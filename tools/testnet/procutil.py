"""Running a tool until its standard input closes or it is told to stop."""

import json
import os
import signal
import sys
import threading
import time


def print_json(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def wait_for_end(watch_stdin=True, on_line=None):
    """Blocks until stdin reaches its end (when watched), SIGTERM or SIGINT.

    With on_line, each line read from stdin is handed to it, and the JSON of
    what it returns is printed as one line.
    """
    # The signal handler only sets a flag: taking a lock there (Event.set)
    # can deadlock against the interrupted main thread.
    state = {"signalled": False}
    stdin_closed = threading.Event()

    def on_signal(_signum, _frame):
        state["signalled"] = True

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    if watch_stdin:
        def watch():
            try:
                if on_line is None:
                    while os.read(sys.stdin.fileno(), 4096):
                        pass
                else:
                    for line in sys.stdin:
                        if line.strip():
                            print_json(on_line(line))
            except (OSError, ValueError):
                pass
            stdin_closed.set()
        threading.Thread(target=watch, daemon=True).start()
    while not state["signalled"] and not stdin_closed.is_set():
        time.sleep(0.05)
