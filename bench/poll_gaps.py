"""The time between polls while every reply carries a 1 MB member (bench/run).

The stand-in service polls at POLL_MS; one entry of its reply is an object of a job type the
agent does not take, with a member of MEMBER_BYTES. Each poll's arrival is taken at the service,
from its request record (a line per request, read as it grows); the figure is the longest gap
between two polls over the window. A reply then costs what its parse costs when that gap stays
within a tenth over the interval.

The longest gap is split at the agent's log lines (their arrival on its standard error): from
the poll's arrival to its "RespText:" line (the service's answer, the transfer, the worker's
decoding and the hand-back), from there to the last line the reply's handling logged before the
next poll (the parse and the intake on the main thread), and from there to the next poll's
arrival (the interval, the worker's start and the request). All times are wall-clock times of
this script (time.time()), so the service's and the agent's times compare.
"""

import json
import os
import time

POLL_MS = 500  # the stand-in service's interval in this case
MEMBER_BYTES = 1 << 20
WINDOW_S = 20
TARGET_OVER_INTERVAL = 0.10  # the longest gap stays within this fraction over the interval


def _poll_times(record, since_offset, until, error, agent):
    """Arrival times of the polls recorded after since_offset, watching the file until `until`."""
    times = []
    offset = since_offset
    pending = b""
    while time.monotonic() < until:
        if not agent.alive():
            raise error("the agent ended while its polls were timed")
        with open(record, "rb") as f:
            f.seek(offset)
            chunk = f.read()
        now = time.time()
        offset += len(chunk)
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            if line and json.loads(line).get("kind") == "poll":
                times.append(now)
        time.sleep(0.002)
    return times


def measure(agent, service, error, window_s=WINDOW_S):
    """Longest and median gap between polls (ms) with a MEMBER_BYTES member in every reply."""
    end = time.monotonic() + 15
    while service.state()["kindCounts"].get("poll", 0) < 2:
        if time.monotonic() > end or not agent.alive():
            raise error("the agent did not poll within 15 s")
        time.sleep(0.1)
    service.add_jobs([{"id": 1, "jobTyp": 7, "note": "x" * MEMBER_BYTES}])
    # The first replies with the member are left out: the window starts once they come steadily.
    time.sleep(2)
    start = os.path.getsize(service.record)
    times = _poll_times(service.record, start, time.monotonic() + window_s, error, agent)
    if len(times) < 3:
        raise error("only %d polls in %d s" % (len(times), window_s))
    gaps = sorted((b - a) * 1000 for a, b in zip(times, times[1:]))
    worst = max(zip(times, times[1:]), key=lambda pair: pair[1] - pair[0])
    return {"max_ms": gaps[-1], "median_ms": gaps[len(gaps) // 2], "polls": len(times),
            "split_ms": _split(agent, *worst)}


def _split(agent, start, end):
    """(reply, handling, after) in ms of the gap [start, end], or None when its lines are missing."""
    with agent.cond:
        inside = [(t, line) for t, line in agent.lines if start <= t <= end]
    replies = [i for i, (_, line) in enumerate(inside) if line.startswith("RespText:")]
    if not replies:
        return None
    # A small reply of the next poll can come back before that poll is seen in the record.
    mine = inside[replies[0]:replies[1] if len(replies) > 1 else len(inside)]
    replied, handled = mine[0][0], mine[-1][0]
    return ((replied - start) * 1000, (handled - replied) * 1000, (end - handled) * 1000)
