#!/usr/bin/env python3
"""A minimal bridge for comparison: the same job as roombridge with no rooms due.

Once a second it opens the serial line, sends the idle frame, waits up to 300 ms
for a reply and closes the line; every INTERVAL seconds it asks the cashier
server for a token (first) or all room states (after), one request a connection.
Standard library only (asyncio, termios).

    reference_bridge.py DEVICE CASHIER_HOST [INTERVAL]
"""
import asyncio
import os
import sys
import termios

IDLE_FRAME = bytes.fromhex("AA55787A0009C62043")


def open_line(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    attrs = termios.tcgetattr(fd)
    attrs[0] = attrs[1] = attrs[3] = 0  # raw: no input, output or local processing
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[4] = attrs[5] = termios.B115200
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


async def exchange_once(loop, path):
    try:
        fd = open_line(path)
    except OSError:
        return
    reply = loop.create_future()

    def readable():
        try:
            if os.read(fd, 64) and not reply.done():
                reply.set_result(True)
        except OSError:
            pass

    loop.add_reader(fd, readable)
    try:
        os.write(fd, IDLE_FRAME)
        await asyncio.wait_for(reply, 0.3)
    except (asyncio.TimeoutError, OSError):
        pass
    finally:
        loop.remove_reader(fd)
        os.close(fd)


async def serial_loop(path):
    loop = asyncio.get_running_loop()
    while True:
        started = loop.time()
        await exchange_once(loop, path)
        await asyncio.sleep(max(0.0, 1.0 - (loop.time() - started)))


def request(host, path, body):
    return (f"POST http://{host}:9081/{path} HTTP/1.1\r\n"
            "Content-Type: application/json;charset=UTF-8\r\n"
            f"content-length: {len(body)}\r\n\r\n").encode() + body


async def poll_once(host, token):
    base = b'"devicemac":"xx","deviceip":"xx","deviceapp":"888",'
    if token is None:
        message = request(host, "gettoken", b"{" + base + b'"version":"qvtm1 .0","data":{}}')
    else:
        message = request(host, "vkgetallroomstateinfo",
                          b"{" + base + b'"access_token":"' + token + b'","data":{}}')
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection(host, 9081), 5)
        writer.write(message)
        answer = await asyncio.wait_for(reader.read(1 << 20), 5)
        writer.close()
    except (OSError, asyncio.TimeoutError):
        return token
    marker = b'"accesstoken":"'
    if marker in answer:
        return answer.split(marker, 1)[1].split(b'"', 1)[0]
    return token


async def cashier_loop(host, interval):
    token = None
    while True:
        await asyncio.sleep(interval)
        token = await poll_once(host, token)


async def main():
    device, host = sys.argv[1], sys.argv[2]
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    await asyncio.gather(serial_loop(device), cashier_loop(host, interval))


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
