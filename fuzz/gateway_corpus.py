#!/usr/bin/env python3
"""Seeds for fuzz_qx_reader from a real run: relays the datagrams between tessaron-cli and
tessaron-sim --udp over loopback, keeps the gateway's answer frames and writes each as a seed
(receive flags byte, then origin 3 = the gateway's address and port, 16-bit length, the frame),
plus a few with a stranger's datagrams in front.

    fuzz/gateway_corpus.py BUILD_DIR/app fuzz/corpus/gateway
"""
import hashlib
import os
import select
import socket
import subprocess
import sys


def relay_run(bin_dir, sim_args, cli_args):
    sim = subprocess.Popen([os.path.join(bin_dir, "tessaron-sim"), "--udp", "127.0.0.1:0", "--node", "17"] + sim_args,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    sim_port = int(sim.stdout.readline().split(":")[-1])
    to_tool = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    to_tool.bind(("127.0.0.1", 0))
    to_sim = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    to_sim.bind(("127.0.0.1", 0))
    cli = subprocess.Popen([os.path.join(bin_dir, "tessaron-cli"), "--udp", "127.0.0.1",
                            "-udpportdest:%d" % to_tool.getsockname()[1], "--node", "17"] + cli_args,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tool = None
    answers = []
    while cli.poll() is None:
        ready, _, _ = select.select([to_tool, to_sim], [], [], 0.05)
        for s in ready:
            data, sender = s.recvfrom(2048)
            if s is to_tool:
                tool = sender
                to_sim.sendto(data, ("127.0.0.1", sim_port))
            elif tool is not None:
                answers.append(data)
                to_tool.sendto(data, tool)
    sim.terminate()
    sim.wait()
    return answers


def seed(flags, datagrams):
    out = bytes([flags])
    for origin, data in datagrams:
        out += bytes([origin, len(data) & 0xFF, len(data) >> 8]) + data
    return out


def main():
    bin_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    frames = []
    for sim_args in ([], ["--sdo-variant", "1"]):
        for frame in relay_run(bin_dir, sim_args, ["connect"]):
            if frame not in frames:
                frames.append(frame)
    seeds = []
    for frame in frames[:24]:
        flags = 4 if frame[5] == 0x13 else 0
        seeds.append(seed(flags, [(3, frame)]))
    junk = bytes(range(40))
    for frame in frames[:4]:
        seeds.append(seed(0, [(1, frame), (2, junk), (3, frame[:30]), (3, frame)]))
    for data in seeds:
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    print("%d frames, %d seeds in %s" % (len(frames), len(seeds), out_dir))


if __name__ == "__main__":
    main()
