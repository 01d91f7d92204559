"""One reply of many jobs on the default printer while the listings lag behind (bench/run --huge-reply).

The stand-in service answers every poll with the whole listing as it stood when the jobs were
posted: a listing that waited behind the long reply, or a service whose listing lags behind its
confirmations, keeps naming jobs the agent confirmed long ago. It does so until LAG_S after the
last job was confirmed, then answers with the real (empty) list. Each job must come out once:
tickets are counted from the print tool's copies (out/default/, each invoice names its
factorId), so a job printed again shows as a second copy. Peak memory is the agent's VmHWM.
"""

import collections
import json
import os
import re
import time

JOBS = 5000
POLL_MS = 500  # the stand-in service's interval in this case
LAG_S = 30  # the listing keeps naming every job this long after the last confirmation
QUIET_S = 5  # no confirmation and no print for this long ends the run
PER_JOB_S = 0.2  # allowance per job for the drain before the case gives up

_FACTOR = re.compile(rb"\(factorId (\d+)\)")


def tickets(out_dir):
    """Copies per factorId among the print tool's copies in out_dir."""
    counts = collections.Counter()
    if not os.path.isdir(out_dir):
        return counts
    for name in os.listdir(out_dir):
        with open(os.path.join(out_dir, name), "rb") as f:
            found = _FACTOR.search(f.read())
        counts[int(found.group(1)) if found else -1] += 1
    return counts


def _confirms(service):
    state = service.state()
    return state["confirmedIds"], state["kindCounts"].get("confirm", 0), state["kindCounts"].get("poll", 0)


def measure(agent, service, ids, make_job, read_kb, error, lag_s=LAG_S):
    """Tickets per job, the drain's time and the agent's memory for one reply of len(ids) jobs."""
    pid = agent.proc.pid
    end = time.monotonic() + 15
    while service.state()["kindCounts"].get("poll", 0) < 2:
        if time.monotonic() > end or not agent.alive():
            raise error("the agent did not poll within 15 s")
        time.sleep(0.1)
    idle_mb = read_kb(pid, "VmRSS") / 1024.0
    _, _, polls0 = _confirms(service)

    # Every listing names every job, confirmed or not, until the lag is over.
    listing = json.dumps([make_job(i) for i in ids])
    posted = time.monotonic()
    service.set_fault("poll", "status", count=-1, status=200, body=listing)
    wanted = set(ids)
    limit = 60 + len(ids) * PER_JOB_S
    while True:
        confirmed, _, _ = _confirms(service)
        if wanted <= set(confirmed):
            break
        if time.monotonic() - posted > limit or not agent.alive():
            raise error("%d of %d jobs confirmed within %.0f s"
                        % (len(wanted & set(confirmed)), len(ids), limit))
        time.sleep(0.5)
    drained = time.monotonic()
    drained_mb = read_kb(pid, "VmRSS") / 1024.0
    time.sleep(lag_s)
    service.clear_fault("poll")

    # The listings taken during the lag are worked through (each job confirmed again, never
    # printed); the run ends once nothing more is confirmed or printed for QUIET_S.
    last, since = None, time.monotonic()
    while time.monotonic() - since < QUIET_S:
        _, confirm_requests, _ = _confirms(service)
        now = (confirm_requests, len(agent.print_runs()))
        if now != last:
            last, since = now, time.monotonic()
        if time.monotonic() - drained > limit or not agent.alive():
            raise error("the agent kept confirming or printing for %.0f s after the drain" % limit)
        time.sleep(0.5)
    if not agent.alive():
        raise error("agent ended after the reply")

    confirmed, confirm_requests, polls = _confirms(service)
    copies = tickets(os.path.join(agent.folder, "out", "default"))
    per_job = collections.Counter(copies.get(700000 + i, 0) for i in ids)
    strays = sum(n for factor, n in copies.items() if factor - 700000 not in wanted)
    again = sum(1 for _, line in agent.lines if "is listed again; confirmed again, not printed" in line)
    return {"jobs": len(ids), "per_job": dict(per_job), "strays": strays, "tool_runs": len(agent.print_runs()),
            "drain_s": drained - posted, "lag_s": lag_s, "polls": polls - polls0,
            "confirm_requests": confirm_requests, "confirmed_jobs": len(wanted & set(confirmed)),
            "listed_again": again, "idle_mb": idle_mb, "drained_mb": drained_mb,
            "after_mb": read_kb(pid, "VmRSS") / 1024.0, "hwm_mb": read_kb(pid, "VmHWM") / 1024.0}


def row(r):
    once = r["per_job"].get(1, 0)
    others = ", ".join("%d job(s) %d times" % (n, k) for k, n in sorted(r["per_job"].items()) if k != 1)
    result = ("%d of %d jobs printed once%s%s; %d print tool runs; drain %.1f s (%.0f jobs/s); "
              "%d polls, %d confirmations (%d listings of a confirmed job confirmed again); "
              "VmRSS %.1f -> %.1f MB at the drain -> %.1f MB, peak VmHWM %.1f MB"
              % (once, r["jobs"], " (" + others + ")" if others else "",
                 "; %d tickets of other jobs" % r["strays"] if r["strays"] else "", r["tool_runs"],
                 r["drain_s"], r["jobs"] / r["drain_s"], r["polls"], r["confirm_requests"],
                 r["listed_again"], r["idle_mb"], r["drained_mb"], r["after_mb"], r["hwm_mb"]))
    ok = once == r["jobs"] and not r["strays"] and r["tool_runs"] == r["jobs"]
    return ("A reply of %d jobs on the default printer, every listing naming every job until %d s "
            "after the last confirmation (poll interval %d ms): tickets per job, drain, memory"
            % (r["jobs"], r["lag_s"], POLL_MS), result, "1 ticket per job", ok)
