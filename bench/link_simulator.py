#!/usr/bin/env python3
"""A slow, far link between a client and a server on this machine: a TCP proxy on 127.0.0.1.

Each direction delays every chunk by a fixed one-way time without holding back the chunks
behind it (the link is a pipe, not a queue of round trips), and one token bucket per direction,
shared by every connection, caps the bandwidth. Optionally the first connection to carry more
than N bytes towards the client is cut there, once. When the proxy ends (SIGTERM or SIGINT) it
writes the bytes it carried towards the client to --stats, so a bench can tell what a run
fetched.

Usage: link_simulator.py --listen PORT --target HOST:PORT --rtt-ms 40 --mbit 100
                         [--cut-after BYTES] [--stats FILE] [--ready FILE]
"""

import argparse
import asyncio
import signal
import time

CHUNK = 64 * 1024


class TokenBucket:
    """Bytes per second. The burst holds a chunk and 10 ms of the rate more, so that the time a
    taker oversleeps is credited rather than lost."""

    def __init__(self, bytes_per_second):
        self.rate = bytes_per_second
        self.burst = CHUNK + bytes_per_second // 100
        self.tokens = self.burst
        self.stamp = time.monotonic()
        self.lock = asyncio.Lock()

    async def take(self, count):
        # One taker at a time, in arrival order: every connection shares the link fairly.
        async with self.lock:
            while True:
                now = time.monotonic()
                self.tokens = min(self.burst, self.tokens + (now - self.stamp) * self.rate)
                self.stamp = now
                if self.tokens >= count:
                    self.tokens -= count
                    return
                await asyncio.sleep((count - self.tokens) / self.rate)


class Link:
    def __init__(self, args):
        self.delay = args.rtt_ms / 2000.0
        rate = int(args.mbit * 1_000_000 / 8)
        self.down = TokenBucket(rate)
        self.up = TokenBucket(rate)
        self.target_host, self.target_port = args.target.rsplit(":", 1)
        self.cut_after = args.cut_after
        self.cut_done = False
        self.bytes_down = 0
        self.connections = 0

    async def pump(self, reader, writer, bucket, towards_client, on_cut):
        """Reads chunks as the bucket allows and hands each to a writer that sends it once its
        delay has passed; reading goes on meanwhile, so chunks overlap in flight."""
        queue = asyncio.Queue(maxsize=1024)
        sent = 0

        async def deliver():
            while True:
                due, data = await queue.get()
                if data is None:
                    break
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
            if writer.can_write_eof():
                writer.write_eof()

        sender = asyncio.ensure_future(deliver())
        try:
            while True:
                data = await reader.read(CHUNK)
                if not data:
                    break
                if towards_client and self.cut_after is not None and not self.cut_done:
                    if sent + len(data) >= self.cut_after:
                        self.cut_done = True
                        data = data[: self.cut_after - sent]
                        await bucket.take(len(data))
                        await queue.put((time.monotonic() + self.delay, data))
                        self.bytes_down += len(data)
                        await queue.put((0, None))
                        await sender
                        on_cut()
                        return
                await bucket.take(len(data))
                sent += len(data)
                if towards_client:
                    self.bytes_down += len(data)
                await queue.put((time.monotonic() + self.delay, data))
        except (ConnectionError, asyncio.CancelledError):
            pass
        await queue.put((0, None))
        try:
            await sender
        except ConnectionError:
            pass

    async def handle(self, client_reader, client_writer):
        self.connections += 1
        try:
            server_reader, server_writer = await asyncio.open_connection(
                self.target_host, int(self.target_port)
            )
        except OSError:
            client_writer.close()
            return

        def cut():
            for writer in (client_writer, server_writer):
                writer.transport.abort()

        try:
            await asyncio.gather(
                self.pump(client_reader, server_writer, self.up, False, cut),
                self.pump(server_reader, client_writer, self.down, True, cut),
                return_exceptions=True,
            )
        except asyncio.CancelledError:
            # The proxy is ending with this connection still open.
            pass
        for writer in (client_writer, server_writer):
            writer.close()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--rtt-ms", type=float, required=True)
    parser.add_argument("--mbit", type=float, required=True)
    parser.add_argument("--cut-after", type=int)
    parser.add_argument("--stats")
    parser.add_argument("--ready")
    args = parser.parse_args()
    link = Link(args)
    server = await asyncio.start_server(link.handle, "127.0.0.1", args.listen)
    if args.ready:
        with open(args.ready, "w") as ready:
            ready.write("ready\n")
    stop = asyncio.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(signum, stop.set)
    await stop.wait()
    server.close()
    if args.stats:
        with open(args.stats, "w") as stats:
            stats.write(f"bytes_down={link.bytes_down}\nconnections={link.connections}\n")


if __name__ == "__main__":
    asyncio.run(main())
