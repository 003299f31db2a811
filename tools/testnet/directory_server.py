"""The directory server: tells each client which index server to use.

On every connection it writes "ADDRESS:PORT", then "\\n" in a second write,
then closes. The second write follows after a short pause so that a client
really sees the reply arrive in two pieces, as it does from the servers in use.
"""

import socket
import threading
import time


class DirectoryServer:
    def __init__(self, index_address, host="127.0.0.1", port=0, split_pause=0.02):
        self.index_address = index_address  # "ADDRESS:PORT"
        self.host = host
        self.requested_port = port
        self.split_pause = split_pause
        self.port = None
        self._listener = None
        self._thread = None
        self._stop = False

    def start(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((self.host, self.requested_port))
        self._listener.listen(64)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._run, name="directory-server", daemon=True)
        self._thread.start()
        return self.port

    def stop(self):
        if self._thread is None:
            return
        self._stop = True
        self._thread.join()
        self._thread = None
        self._listener.close()

    def _run(self):
        while not self._stop:
            try:
                sock, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._answer, args=(sock,), daemon=True).start()

    def _answer(self, sock):
        try:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.sendall(self.index_address.encode("ascii"))
            if self.split_pause:
                time.sleep(self.split_pause)
            sock.sendall(b"\n")
        except OSError:
            pass
        finally:
            sock.close()
